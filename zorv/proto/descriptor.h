// Internal to the zorv library: use its types through the *_file.h and legacy_descriptor.h headers.
#pragma once

#include <google/protobuf/descriptor.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::proto {

// The serialized descriptor of a built file as the schema compiler writes it:
// the FileDescriptorProto with every field's JSON name, serialized
// deterministically (fields in number order).
std::string SerializedFileDescriptor(const google::protobuf::FileDescriptor& file);

// The compressed descriptor of one schema file. The stored gzip form of the
// file's serialized descriptor is made on the first call of Get, under a
// once-only guard, and kept for the rest of the process; every call, from any
// thread, gives the same bytes.
class CompressedDescriptor {
 public:
  using Source = const std::string& (*)();

  explicit constexpr CompressedDescriptor(Source serialized) : serialized_(serialized) {}
  CompressedDescriptor(const CompressedDescriptor&) = delete;
  CompressedDescriptor& operator=(const CompressedDescriptor&) = delete;

  std::string_view Get();

  // How many times the compressed form has been made: 0 before the first Get, 1 after.
  int Compressions() const { return compressions_.load(); }

 private:
  Source serialized_;
  std::once_flag once_;
  std::string data_;
  std::atomic<int> compressions_ = 0;
};

// Positions from the file to the declaration, each counted from 0 in
// declaration order: a top-level message gives its index among the file's
// messages; a nested declaration adds its index inside its parent. A map entry
// has no type of its own and gives an empty path.
std::vector<int> IndexPath(const google::protobuf::Descriptor& message);
std::vector<int> IndexPath(const google::protobuf::EnumDescriptor& enumeration);

}  // namespace zorv::proto
