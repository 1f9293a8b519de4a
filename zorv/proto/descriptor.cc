#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <zorv/proto/descriptor.h>
#include <zorv/proto/gzip_stored.h>

namespace zorv::proto {
namespace {

std::vector<int> ContainingPath(const google::protobuf::Descriptor* message) {
  if (message == nullptr) return {};
  std::vector<int> path = ContainingPath(message->containing_type());
  path.push_back(message->index());
  return path;
}

}  // namespace

std::string SerializedFileDescriptor(const google::protobuf::FileDescriptor& file) {
  google::protobuf::FileDescriptorProto proto;
  file.CopyTo(&proto);
  file.CopyJsonNameTo(&proto);

  std::string bytes;
  {
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream out(&stream);
    out.SetSerializationDeterministic(true);
    proto.SerializeToCodedStream(&out);
  }
  return bytes;
}

std::string_view CompressedDescriptor::Get() {
  std::call_once(once_, [this] {
    data_ = StoredGzip(serialized_());
    compressions_.fetch_add(1);
  });
  return data_;
}

std::vector<int> IndexPath(const google::protobuf::Descriptor& message) {
  if (message.options().map_entry()) return {};
  return ContainingPath(&message);
}

std::vector<int> IndexPath(const google::protobuf::EnumDescriptor& enumeration) {
  std::vector<int> path = ContainingPath(enumeration.containing_type());
  path.push_back(enumeration.index());
  return path;
}

}  // namespace zorv::proto
