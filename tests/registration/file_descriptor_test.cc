// The serialized and compressed descriptors of the three schema files.
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/registration/gunzip.h"
#include "tests/registration/schema_files.h"

namespace zorv::proto {
namespace {

using google::protobuf::FileDescriptorProto;
using zorv::testing::Gunzip;
using zorv::testing::SchemaFile;
using zorv::testing::SchemaFiles;

// The single file of a descriptor set that protoc wrote at build time, as raw
// bytes exactly as protoc serialized it.
std::optional<std::string> ProtocFileBytes(std::string_view path) {
  // Turns the schema path into a flat file name: zorv/proto/common/v1/common.proto becomes
  // zorv_proto_common_v1_common_proto, and ".pb" is added below.
  std::string name(path);
  for (char& c : name) {
    if (c == '/' || c == '.') c = '_';
  }
  std::ifstream in(std::string(ZORV_DESCRIPTOR_SET_DIR) + "/" + name + ".pb", std::ios::binary);
  // If the file cannot be opened, this reads an empty string; the first ReadTag then gives 0 and
  // the function returns nothing.
  const std::string set((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  google::protobuf::io::CodedInputStream stream(reinterpret_cast<const std::uint8_t*>(set.data()),
                                                static_cast<int>(set.size()));
  std::uint32_t length = 0;
  std::string file;
  // A descriptor set holds its files in field 1 as length-delimited data, so the tag is (1 << 3) |
  // 2 = 10. The final ReadTag must give 0, the end of input; a second file in the set would give
  // 10 again and be refused. Reading the wire format by hand keeps the bytes as written, whereas
  // parsing and serializing again could change them.
  if (stream.ReadTag() != ((1u << 3) | 2u) || !stream.ReadVarint32(&length) ||
      !stream.ReadString(&file, static_cast<int>(length)) || stream.ReadTag() != 0) {
    return std::nullopt;
  }
  return file;
}

// Drops each underscore and raises the letter after it, so spec_version becomes specVersion. The
// first letter keeps its case unless an underscore comes before it.
std::string LowerCamel(const std::string& name) {
  std::string out;
  bool upper = false;
  for (const char c : name) {
    if (c == '_') {
      upper = true;
    } else {
      out.push_back(upper ? static_cast<char>(std::toupper(c)) : c);
      upper = false;
    }
  }
  return out;
}

// Compares bytes, not parsed messages, so a difference in field order or in an explicitly written
// default also fails.
TEST(SerializedDescriptorTest, EqualsWhatTheSchemaCompilerWrites) {
  for (const SchemaFile& file : SchemaFiles()) {
    SCOPED_TRACE(file.path);
    const std::optional<std::string> protoc = ProtocFileBytes(file.path);
    ASSERT_TRUE(protoc.has_value());
    EXPECT_EQ(file.raw_desc(), *protoc);
  }
}

TEST(SerializedDescriptorTest, CarriesJsonNamesMapEntryMarksAndEmptyMethodOptions) {
  for (const SchemaFile& file : SchemaFiles()) {
    SCOPED_TRACE(file.path);
    FileDescriptorProto proto;
    ASSERT_TRUE(proto.ParseFromString(file.raw_desc()));
    EXPECT_EQ(proto.name(), file.path);
    EXPECT_EQ(proto.syntax(), "proto3");
    for (const auto& message : proto.message_type()) {
      for (const auto& field : message.field()) {
        EXPECT_EQ(field.json_name(), LowerCamel(field.name())) << message.name();
      }
      // The nested message types in these schemas must be map entries, with the key as field 0 and
      // the value as field 1.
      for (const auto& entry : message.nested_type()) {
        EXPECT_TRUE(entry.options().map_entry()) << entry.name();
        EXPECT_EQ(entry.field(0).json_name(), "key");
        EXPECT_EQ(entry.field(1).json_name(), "value");
      }
    }
    for (const auto& service : proto.service()) {
      for (const auto& method : service.method()) {
        // The options must be present yet take no bytes. Presence alone changes the serialized
        // form, since an empty submessage still writes its tag and a zero length.
        EXPECT_TRUE(method.has_options()) << method.name();
        EXPECT_EQ(method.options().ByteSizeLong(), 0u) << method.name();
      }
    }
  }
}

TEST(SerializedDescriptorTest, KeepsFieldsInDeclarationOrder) {
  FileDescriptorProto proto;
  ASSERT_TRUE(
      proto.ParseFromString(runtime::v1::file_zorv_proto_runtime_v1_appcallback_proto_rawDesc()));
  const auto& topic_event = proto.message_type(0);
  ASSERT_EQ(topic_event.name(), "TopicEventRequest");
  std::vector<int> numbers;
  for (const auto& field : topic_event.field()) numbers.push_back(field.number());
  // Number 7 stands before 6, so this fails if the fields are sorted by number. Positions count
  // from 0, hence field(3) below is the fourth one declared.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 7, 6, 8}));
  EXPECT_EQ(topic_event.field(3).json_name(), "specVersion");
}

TEST(CompressedDescriptorTest, DecompressesToTheSerializedDescriptor) {
  for (const SchemaFile& file : SchemaFiles()) {
    SCOPED_TRACE(file.path);
    const std::string_view gz = file.raw_desc_gzip();
    // The 23 extra bytes are a 10-byte gzip header, a 5-byte stored-block header and an 8-byte
    // trailer. This holds while a descriptor fits in one block; from 65535 bytes on, a further
    // block adds 5 more.
    EXPECT_EQ(gz.size(), file.raw_desc().size() + 23);
    EXPECT_EQ(Gunzip(gz), file.raw_desc());
  }
}

TEST(CompressedDescriptorTest, IsMadeOnceAndSharedByEveryCall) {
  for (const SchemaFile& file : SchemaFiles()) {
    SCOPED_TRACE(file.path);
    const std::string_view first = file.raw_desc_gzip();
    const std::string_view second = file.raw_desc_gzip();
    // Equal addresses show that both views look at one buffer; equal contents alone would also
    // hold for two separate compressions.
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(first, second);
    EXPECT_EQ(file.raw_desc_data->Compressions(), 1);
  }
}

// Uses an object of its own, because the shared ones may already have been compressed by another
// test, and then no caller here would be the first.
TEST(CompressedDescriptorTest, ConcurrentFirstCallersGetTheSameBytes) {
  CompressedDescriptor compressed(&runtime::v1::file_zorv_proto_runtime_v1_zorv_proto_rawDesc);
  constexpr int kCallers = 8;
  std::latch start(kCallers);
  std::vector<const char*> seen(kCallers);
  // Declared after the latch, the results and the descriptor, so the threads are joined before the
  // objects they use are destroyed.
  std::vector<std::jthread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      // Holds each thread until all eight have arrived, so that their first calls to Get overlap
      // as far as possible. Each then writes only its own slot of seen, which needs no lock.
      start.arrive_and_wait();
      seen[i] = compressed.Get().data();
    });
  }
  // Destroying the jthreads joins them, so the writes to seen are finished before the loop below
  // reads it.
  callers.clear();
  for (const char* data : seen) EXPECT_EQ(data, compressed.Get().data());
  EXPECT_EQ(compressed.Compressions(), 1);
}

}  // namespace
}  // namespace zorv::proto
