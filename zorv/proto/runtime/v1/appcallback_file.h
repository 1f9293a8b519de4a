#pragma once

#include <google/protobuf/descriptor.h>

#include <string>
#include <string_view>

#include <zorv/proto/descriptor.h>

// The schema file zorv/proto/runtime/v1/appcallback.proto.
namespace zorv::proto::runtime::v1 {

// The built file from the generated pool, set during static initialisation;
// null only for code that runs before this file's initialisers.
extern const google::protobuf::FileDescriptor* const File_zorv_proto_runtime_v1_appcallback_proto;

// The file's serialized descriptor, made on first use.
const std::string& file_zorv_proto_runtime_v1_appcallback_proto_rawDesc();

// The kept compressed copy of the descriptor and its once-only guard.
extern constinit zorv::proto::CompressedDescriptor
    file_zorv_proto_runtime_v1_appcallback_proto_rawDescData;

// The compressed form of the file (stored gzip of _rawDesc), made on the first
// call; the same bytes on every call.
std::string_view file_zorv_proto_runtime_v1_appcallback_proto_rawDescGZIP();

}  // namespace zorv::proto::runtime::v1
