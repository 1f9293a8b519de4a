// The three schema files in the generated pool after start-up.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "proto/descriptor.h"
#include "tests/registration/schema_files.h"

namespace zorv::proto {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;
using zorv::testing::SchemaFile;
using zorv::testing::SchemaFiles;

const DescriptorPool& Pool() { return *DescriptorPool::generated_pool(); }

bool AllFilesFound() {
  for (const char* path :
       {"zorv/proto/common/v1/common.proto", "zorv/proto/runtime/v1/appcallback.proto",
        "zorv/proto/runtime/v1/zorv.proto"}) {
    if (Pool().FindFileByName(path) == nullptr) return false;
  }
  return true;
}

// Evaluated by a static initialiser of this test, before main and before any
// message object exists.
const bool kFilesFoundBeforeMain = AllFilesFound();

// Top-level messages in declaration order, then each one's map entry.
std::vector<const Descriptor*> CompleteMessageList(const FileDescriptor& file) {
  std::vector<const Descriptor*> list;
  for (int i = 0; i < file.message_type_count(); ++i) list.push_back(file.message_type(i));
  for (int i = 0; i < file.message_type_count(); ++i) {
    for (int j = 0; j < file.message_type(i)->nested_type_count(); ++j) {
      list.push_back(file.message_type(i)->nested_type(j));
    }
  }
  return list;
}

int EnumerationCount(const FileDescriptor& file) {
  int count = file.enum_type_count();
  for (int i = 0; i < file.message_type_count(); ++i)
    count += file.message_type(i)->enum_type_count();
  return count;
}

TEST(RegistrationTest, FilesAreRegisteredBeforeMain) { EXPECT_TRUE(kFilesFoundBeforeMain); }

struct FileCase {
  std::string_view path;
  std::string_view package;
  std::vector<std::string_view> imports;
  int enumerations;
  int messages;  // including map entries
  int services;
};

TEST(RegistrationTest, EachFileHasItsIdentityImportsAndCounts) {
  const std::vector<FileCase> cases = {
      {"zorv/proto/common/v1/common.proto",
       "zorv.proto.common.v1",
       {"google/protobuf/any.proto"},
       3,
       7,
       0},
      {"zorv/proto/runtime/v1/appcallback.proto",
       "zorv.proto.runtime.v1",
       {"google/protobuf/empty.proto", "zorv/proto/common/v1/common.proto"},
       2,
       9,
       1},
      {"zorv/proto/runtime/v1/zorv.proto",
       "zorv.proto.runtime.v1",
       {"google/protobuf/any.proto", "google/protobuf/empty.proto",
        "zorv/proto/common/v1/common.proto"},
       0,
       48,
       1},
  };
  const std::vector<SchemaFile> files = SchemaFiles();
  ASSERT_EQ(files.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FileCase& want = cases[i];
    SCOPED_TRACE(want.path);
    const FileDescriptor* file = Pool().FindFileByName(std::string(want.path));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file, files[i].built);
    EXPECT_EQ(file->package(), want.package);
    EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
    std::vector<std::string_view> imports;
    for (int d = 0; d < file->dependency_count(); ++d)
      imports.push_back(file->dependency(d)->name());
    EXPECT_EQ(imports, want.imports);
    EXPECT_EQ(EnumerationCount(*file), want.enumerations);
    EXPECT_EQ(CompleteMessageList(*file).size(), static_cast<std::size_t>(want.messages));
    EXPECT_EQ(file->extension_count(), 0);
    EXPECT_EQ(file->service_count(), want.services);
  }
}

TEST(RegistrationTest, ImportsResolveToTheRegisteredFiles) {
  const std::vector<SchemaFile> files = SchemaFiles();
  const FileDescriptor* common = files[0].built;
  EXPECT_EQ(files[1].built->dependency(1), common);
  EXPECT_EQ(files[2].built->dependency(2), common);
  // A field of the main file refers to a type of the common file.
  const Descriptor* get_state =
      Pool().FindMessageTypeByName("zorv.proto.runtime.v1.GetStateRequest");
  ASSERT_NE(get_state, nullptr);
  EXPECT_EQ(get_state->FindFieldByName("consistency")->enum_type(),
            Pool().FindEnumTypeByName("zorv.proto.common.v1.StateOptions.StateConsistency"));
}

TEST(RegistrationTest, ServicesAndTypesAreFoundByFullName) {
  const std::vector<SchemaFile> files = SchemaFiles();
  const auto* zorv = Pool().FindServiceByName("zorv.proto.runtime.v1.Zorv");
  ASSERT_NE(zorv, nullptr);
  EXPECT_EQ(zorv->file(), files[2].built);
  EXPECT_EQ(zorv->method_count(), 21);
  const auto* app_callback = Pool().FindServiceByName("zorv.proto.runtime.v1.AppCallback");
  ASSERT_NE(app_callback, nullptr);
  EXPECT_EQ(app_callback->file(), files[1].built);
  EXPECT_EQ(app_callback->method_count(), 5);

  const auto* consistency =
      Pool().FindEnumTypeByName("zorv.proto.common.v1.StateOptions.StateConsistency");
  ASSERT_NE(consistency, nullptr);
  EXPECT_EQ(consistency->file(), files[0].built);
  const auto* set_metadata =
      Pool().FindMessageTypeByName("zorv.proto.runtime.v1.SetMetadataRequest");
  ASSERT_NE(set_metadata, nullptr);
  EXPECT_EQ(set_metadata->file(), files[2].built);
}

TEST(RegistrationTest, MapEntryIsNoTopLevelTypeAndHasNoIndexPath) {
  const FileDescriptor& common = *SchemaFiles()[0].built;
  EXPECT_EQ(common.FindMessageTypeByName("StateItem.MetadataEntry"), nullptr);
  EXPECT_EQ(common.FindMessageTypeByName("MetadataEntry"), nullptr);

  // The pool reaches it only through its parent, as the entry of a map field.
  const Descriptor* entry =
      Pool().FindMessageTypeByName("zorv.proto.common.v1.StateItem.MetadataEntry");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->containing_type(), common.FindMessageTypeByName("StateItem"));
  EXPECT_TRUE(entry->options().map_entry());
  EXPECT_TRUE(IndexPath(*entry).empty());
}

TEST(RegistrationTest, MapEntriesFollowTheTopLevelMessages) {
  struct EntryCase {
    int file;
    std::vector<std::string_view> entries;
  };
  const std::vector<EntryCase> cases = {
      {0, {"StateItem.MetadataEntry"}},
      {1, {"BindingEventRequest.MetadataEntry", "TopicSubscription.MetadataEntry"}},
      {2,
       {"GetStateRequest.MetadataEntry", "GetBulkStateRequest.MetadataEntry",
        "BulkStateItem.MetadataEntry", "GetStateResponse.MetadataEntry",
        "DeleteStateRequest.MetadataEntry", "PublishEventRequest.MetadataEntry",
        "InvokeBindingRequest.MetadataEntry", "InvokeBindingResponse.MetadataEntry",
        "GetSecretRequest.MetadataEntry", "GetSecretResponse.DataEntry",
        "GetBulkSecretRequest.MetadataEntry", "SecretResponse.SecretsEntry",
        "GetBulkSecretResponse.DataEntry", "ExecuteStateTransactionRequest.MetadataEntry",
        "GetMetadataResponse.ExtendedMetadataEntry"}},
  };
  for (const EntryCase& want : cases) {
    const FileDescriptor& file = *SchemaFiles()[want.file].built;
    SCOPED_TRACE(file.name());
    const std::vector<const Descriptor*> list = CompleteMessageList(file);
    const std::size_t first_entry = list.size() - want.entries.size();
    EXPECT_EQ(first_entry, static_cast<std::size_t>(file.message_type_count()));
    for (std::size_t i = 0; i < want.entries.size(); ++i) {
      EXPECT_EQ(list[first_entry + i]->full_name(),
                file.package() + "." + std::string(want.entries[i]));
      EXPECT_TRUE(list[first_entry + i]->options().map_entry());
    }
  }

  const std::vector<const Descriptor*> zorv = CompleteMessageList(*SchemaFiles()[2].built);
  EXPECT_EQ(zorv.at(47)->full_name(),
            "zorv.proto.runtime.v1.GetMetadataResponse.ExtendedMetadataEntry");
  const std::vector<const Descriptor*> common = CompleteMessageList(*SchemaFiles()[0].built);
  EXPECT_EQ(common.at(6)->full_name(), "zorv.proto.common.v1.StateItem.MetadataEntry");
}

}  // namespace
}  // namespace zorv::proto
