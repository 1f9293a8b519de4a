#include <zorv/proto/runtime/v1/appcallback.pb.h>
#include <zorv/proto/runtime/v1/appcallback_file.h>

namespace zorv::proto::runtime::v1 {

// The generated accessor builds the file in the generated pool, so this holds
// whatever the order of static initialisers.
const google::protobuf::FileDescriptor* const File_zorv_proto_runtime_v1_appcallback_proto =
    TopicEventRequest::descriptor()->file();

const std::string& file_zorv_proto_runtime_v1_appcallback_proto_rawDesc() {
  static const std::string serialized =
      zorv::proto::SerializedFileDescriptor(*TopicEventRequest::descriptor()->file());
  return serialized;
}

constinit zorv::proto::CompressedDescriptor
    file_zorv_proto_runtime_v1_appcallback_proto_rawDescData(
        &file_zorv_proto_runtime_v1_appcallback_proto_rawDesc);

std::string_view file_zorv_proto_runtime_v1_appcallback_proto_rawDescGZIP() {
  return file_zorv_proto_runtime_v1_appcallback_proto_rawDescData.Get();
}

}  // namespace zorv::proto::runtime::v1
