#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>
#include <google/protobuf/generated_enum_util.h>
#include <google/protobuf/message.h>

#include <string>

namespace zorv::proto {

// The name that `enumeration` declares for `number`, else the number in
// decimal digits (with a leading minus sign when negative).
std::string EnumNumberText(const google::protobuf::EnumDescriptor& enumeration, int number);

// The text of a value of a generated enumeration type.
template <typename Enum>
requires google::protobuf::is_proto_enum<Enum>::value std::string EnumText(Enum value) {
  return EnumNumberText(*google::protobuf::GetEnumDescriptor<Enum>(), static_cast<int>(value));
}

// The one-line text form of a message; "<nil>" for an absent one.
std::string MessageText(const google::protobuf::Message* message);

}  // namespace zorv::proto
