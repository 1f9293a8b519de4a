#include <zorv/proto/common/v1/common.pb.h>
#include <zorv/proto/common/v1/common_file.h>

namespace zorv::proto::common::v1 {

// The generated accessor builds the file in the generated pool, so this holds
// whatever the order of static initialisers.
const google::protobuf::FileDescriptor* const File_zorv_proto_common_v1_common_proto =
    HTTPExtension::descriptor()->file();

const std::string& file_zorv_proto_common_v1_common_proto_rawDesc() {
  static const std::string serialized =
      zorv::proto::SerializedFileDescriptor(*HTTPExtension::descriptor()->file());
  return serialized;
}

constinit zorv::proto::CompressedDescriptor file_zorv_proto_common_v1_common_proto_rawDescData(
    &file_zorv_proto_common_v1_common_proto_rawDesc);

std::string_view file_zorv_proto_common_v1_common_proto_rawDescGZIP() {
  return file_zorv_proto_common_v1_common_proto_rawDescData.Get();
}

}  // namespace zorv::proto::common::v1
