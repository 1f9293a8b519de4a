#include <zorv/proto/common/v1/common_file.h>
#include <zorv/proto/legacy_descriptor.h>
#include <zorv/proto/runtime/v1/appcallback_file.h>
#include <zorv/proto/runtime/v1/zorv_file.h>

namespace zorv::proto {

std::string_view CompressedSchemaFile(const google::protobuf::FileDescriptor& file) {
  if (&file == common::v1::File_zorv_proto_common_v1_common_proto) {
    return common::v1::file_zorv_proto_common_v1_common_proto_rawDescGZIP();
  }
  if (&file == runtime::v1::File_zorv_proto_runtime_v1_appcallback_proto) {
    return runtime::v1::file_zorv_proto_runtime_v1_appcallback_proto_rawDescGZIP();
  }
  if (&file == runtime::v1::File_zorv_proto_runtime_v1_zorv_proto) {
    return runtime::v1::file_zorv_proto_runtime_v1_zorv_proto_rawDescGZIP();
  }
  return {};
}

}  // namespace zorv::proto
