/*
 * Gathers the generated parts of the three API schema files into one table, so that tests can run
 * the same checks over each file. SchemaFiles() builds the table anew on each call, and callers
 * pick a row by position: 0 is common, 1 is appcallback, 2 is zorv. The rows point at the
 * library's own objects and own nothing.
 */
#pragma once

#include <google/protobuf/descriptor.h>

#include <string>
#include <string_view>
#include <vector>

#include <zorv/proto/common/v1/common_file.h>
#include <zorv/proto/descriptor.h>
#include <zorv/proto/runtime/v1/appcallback_file.h>
#include <zorv/proto/runtime/v1/zorv_file.h>

namespace zorv::testing {

// What each API schema file offers, in registration order.
struct SchemaFile {
  std::string_view path;
  // Copied when SchemaFiles() runs; the functions below are stored as pointers and run only when a
  // test calls them.
  const google::protobuf::FileDescriptor* built;
  const std::string& (*raw_desc)();
  std::string_view (*raw_desc_gzip)();
  zorv::proto::CompressedDescriptor* raw_desc_data;
};

inline std::vector<SchemaFile> SchemaFiles() {
  namespace common = zorv::proto::common::v1;
  namespace runtime = zorv::proto::runtime::v1;
  return {
      {"zorv/proto/common/v1/common.proto", common::File_zorv_proto_common_v1_common_proto,
       &common::file_zorv_proto_common_v1_common_proto_rawDesc,
       &common::file_zorv_proto_common_v1_common_proto_rawDescGZIP,
       &common::file_zorv_proto_common_v1_common_proto_rawDescData},
      {"zorv/proto/runtime/v1/appcallback.proto",
       runtime::File_zorv_proto_runtime_v1_appcallback_proto,
       &runtime::file_zorv_proto_runtime_v1_appcallback_proto_rawDesc,
       &runtime::file_zorv_proto_runtime_v1_appcallback_proto_rawDescGZIP,
       &runtime::file_zorv_proto_runtime_v1_appcallback_proto_rawDescData},
      {"zorv/proto/runtime/v1/zorv.proto", runtime::File_zorv_proto_runtime_v1_zorv_proto,
       &runtime::file_zorv_proto_runtime_v1_zorv_proto_rawDesc,
       &runtime::file_zorv_proto_runtime_v1_zorv_proto_rawDescGZIP,
       &runtime::file_zorv_proto_runtime_v1_zorv_proto_rawDescData},
  };
}

}  // namespace zorv::testing
