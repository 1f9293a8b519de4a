#include <zorv/proto/common/v1/common_file.h>
#include <zorv/proto/legacy_descriptor.h>
#include <zorv/proto/runtime/v1/appcallback_file.h>
#include <zorv/proto/runtime/v1/zorv_file.h>

namespace zorv::proto {

// The files are told apart by path in the generated pool rather than by their
// File_... pointers, which are unset while static initialisers still run.
std::string_view CompressedSchemaFile(const google::protobuf::FileDescriptor& file) {
  if (file.pool() != google::protobuf::DescriptorPool::generated_pool()) return {};
  if (file.name() == "zorv/proto/common/v1/common.proto") {
    return common::v1::file_zorv_proto_common_v1_common_proto_rawDescGZIP();
  }
  if (file.name() == "zorv/proto/runtime/v1/appcallback.proto") {
    return runtime::v1::file_zorv_proto_runtime_v1_appcallback_proto_rawDescGZIP();
  }
  if (file.name() == "zorv/proto/runtime/v1/zorv.proto") {
    return runtime::v1::file_zorv_proto_runtime_v1_zorv_proto_rawDescGZIP();
  }
  return {};
}

}  // namespace zorv::proto
