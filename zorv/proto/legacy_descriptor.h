#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>
#include <google/protobuf/generated_enum_util.h>
#include <google/protobuf/message.h>

#include <concepts>
#include <string_view>
#include <vector>

#include <zorv/proto/descriptor.h>

namespace zorv::proto {

// The legacy descriptor access of a message or enumeration type of the API:
// the compressed form of the schema file that declares it, shared by every
// type of that file, and the type's index path in that file.
struct LegacyDescriptor {
  std::string_view compressed_file;
  std::vector<int> index_path;
};

// The compressed form of one of the API's schema files; empty for any other
// file, which this access does not cover.
std::string_view CompressedSchemaFile(const google::protobuf::FileDescriptor& file);

template <typename Message>
requires std::derived_from<Message, google::protobuf::Message> LegacyDescriptor
MessageLegacyDescriptor() {
  const google::protobuf::Descriptor& descriptor = *Message::descriptor();
  return {CompressedSchemaFile(*descriptor.file()), IndexPath(descriptor)};
}

template <typename Enum>
requires google::protobuf::is_proto_enum<Enum>::value LegacyDescriptor EnumLegacyDescriptor() {
  const google::protobuf::EnumDescriptor& descriptor = *google::protobuf::GetEnumDescriptor<Enum>();
  return {CompressedSchemaFile(*descriptor.file()), IndexPath(descriptor)};
}

}  // namespace zorv::proto
