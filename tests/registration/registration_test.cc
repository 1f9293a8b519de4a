// The three schema files in the generated pool after start-up.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/registration/schema_files.h"

#include <zorv/proto/descriptor.h>

namespace zorv::proto {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;
using zorv::testing::SchemaFile;
using zorv::testing::SchemaFiles;

// Lookups here give null for an unknown name, and a type found twice gives the same pointer, so
// the tests below compare descriptors by address.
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
  // A second pass, because adding nested types in the first loop would shift the index of each
  // later top-level message. It goes one level deep: types nested inside a nested type are not
  // added.
  for (int i = 0; i < file.message_type_count(); ++i) {
    for (int j = 0; j < file.message_type(i)->nested_type_count(); ++j) {
      list.push_back(file.message_type(i)->nested_type(j));
    }
  }
  return list;
}

TEST(RegistrationTest, FilesAreRegisteredBeforeMain) { EXPECT_TRUE(kFilesFoundBeforeMain); }

TEST(RegistrationTest, BuiltFileDescriptorsAreTheRegisteredFiles) {
  for (const SchemaFile& file : SchemaFiles()) {
    SCOPED_TRACE(file.path);
    // Null must be ruled out first: with a null `built` and an unregistered path, the comparison
    // below would be null against null and pass.
    ASSERT_NE(file.built, nullptr);
    EXPECT_EQ(file.built, Pool().FindFileByName(std::string(file.path)));
  }
}

TEST(RegistrationTest, ImportsResolveToTheRegisteredFiles) {
  const std::vector<SchemaFile> files = SchemaFiles();
  const FileDescriptor* common = files[0].built;
  // The index is the position of the import in the schema file, counted from 0: common.proto is
  // the second import of appcallback.proto and the third of zorv.proto. Reordering the imports
  // there breaks these two lines.
  EXPECT_EQ(files[1].built->dependency(1), common);
  EXPECT_EQ(files[2].built->dependency(2), common);
  // A field of the main file refers to a type of the common file.
  const Descriptor* get_state =
      Pool().FindMessageTypeByName("zorv.proto.runtime.v1.GetStateRequest");
  // Stops the test here, since the next line dereferences the result.
  ASSERT_NE(get_state, nullptr);
  EXPECT_EQ(get_state->FindFieldByName("consistency")->enum_type(),
            Pool().FindEnumTypeByName("zorv.proto.common.v1.StateOptions.StateConsistency"));
}

TEST(RegistrationTest, ServicesAndTypesAreFoundByFullName) {
  const std::vector<SchemaFile> files = SchemaFiles();
  const auto* zorv = Pool().FindServiceByName("zorv.proto.runtime.v1.Zorv");
  ASSERT_NE(zorv, nullptr);
  EXPECT_EQ(zorv->file(), files[2].built);
  // An exact count, so adding or removing a method in the schema has to be matched here.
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
  // The reference outlives the temporary vector, because the vector holds only pointers to
  // descriptors.
  const FileDescriptor& common = *SchemaFiles()[0].built;
  // A file descriptor looks up top-level messages by their bare name, so the nested entry is found
  // neither with its parent's name in front nor without.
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

// The lists themselves, entry by entry, are checked in tests/api/schema_test.cc.
TEST(RegistrationTest, MapEntryPositionsInTheCompleteMessageLists) {
  const std::vector<const Descriptor*> zorv = CompleteMessageList(*SchemaFiles()[2].built);
  // Fixes the total before at(47) below names the last entry, the highest index of 48. A new
  // message in the schema changes the size, and a new top-level one also moves the map entry.
  ASSERT_EQ(zorv.size(), 48u);
  EXPECT_EQ(zorv.at(47)->full_name(),
            "zorv.proto.runtime.v1.GetMetadataResponse.ExtendedMetadataEntry");
  const std::vector<const Descriptor*> common = CompleteMessageList(*SchemaFiles()[0].built);
  ASSERT_EQ(common.size(), 7u);
  EXPECT_EQ(common.at(6)->full_name(), "zorv.proto.common.v1.StateItem.MetadataEntry");
}

}  // namespace
}  // namespace zorv::proto
