#include <zorv/proto/runtime/v1/zorv.pb.h>
#include <zorv/proto/runtime/v1/zorv_file.h>

namespace zorv::proto::runtime::v1 {

// The generated accessor builds the file in the generated pool, so this holds
// whatever the order of static initialisers.
const google::protobuf::FileDescriptor* const File_zorv_proto_runtime_v1_zorv_proto =
    InvokeServiceRequest::descriptor()->file();

const std::string& file_zorv_proto_runtime_v1_zorv_proto_rawDesc() {
  static const std::string serialized =
      zorv::proto::SerializedFileDescriptor(*InvokeServiceRequest::descriptor()->file());
  return serialized;
}

constinit zorv::proto::CompressedDescriptor file_zorv_proto_runtime_v1_zorv_proto_rawDescData(
    &file_zorv_proto_runtime_v1_zorv_proto_rawDesc);

std::string_view file_zorv_proto_runtime_v1_zorv_proto_rawDescGZIP() {
  return file_zorv_proto_runtime_v1_zorv_proto_rawDescData.Get();
}

}  // namespace zorv::proto::runtime::v1
