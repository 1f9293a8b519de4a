// The legacy descriptor access of every message and enumeration type.
#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/empty.pb.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/registration/gunzip.h"

#include <zorv/proto/common/v1/common.pb.h>
#include <zorv/proto/common/v1/common_file.h>
#include <zorv/proto/legacy_descriptor.h>
#include <zorv/proto/runtime/v1/appcallback.pb.h>
#include <zorv/proto/runtime/v1/appcallback_file.h>
#include <zorv/proto/runtime/v1/zorv.pb.h>
#include <zorv/proto/runtime/v1/zorv_file.h>

namespace zorv::proto {
namespace {

namespace common = zorv::proto::common::v1;
namespace runtime = zorv::proto::runtime::v1;
using google::protobuf::FileDescriptorProto;

// What the program reports for one type: its full name from the C++ descriptor, and the pair of
// compressed file and index path from the legacy access.
struct Access {
  std::string full_name;
  LegacyDescriptor legacy;
};

// Wraps the compile-time type in a plain function, so that rows for unrelated message types can
// keep pointers of one common type. Nothing is looked up until the row's function is called.
template <typename Message>
Access OfMessage() {
  return {Message::descriptor()->full_name(), MessageLegacyDescriptor<Message>()};
}

// The counterpart for enumerations. They have no descriptor() member as messages do, so the name
// comes through protobuf's GetEnumDescriptor.
template <typename Enum>
Access OfEnum() {
  return {google::protobuf::GetEnumDescriptor<Enum>()->full_name(), EnumLegacyDescriptor<Enum>()};
}

// One expected row. The type, file and path are written by hand and the function fetches the
// actual values, so the two sides stay independent.
struct TypeCase {
  std::string_view type;
  std::string_view file;
  // Positions counted from 0 in declaration order. One number selects a top-level message; a
  // second selects an enumeration declared inside that message. For example {5, 1} is the second
  // enumeration of the sixth message.
  std::vector<int> path;
  Access (*access)();
};

// These must match the names under which the files are registered, as they serve both as lookup
// keys in the pool and as the expected name inside the decompressed descriptor.
constexpr std::string_view kCommon = "zorv/proto/common/v1/common.proto";
constexpr std::string_view kAppCallback = "zorv/proto/runtime/v1/appcallback.proto";
constexpr std::string_view kZorv = "zorv/proto/runtime/v1/zorv.proto";

// Built on the first call and kept for the rest of the run. Paths follow the order of declaration
// in the schema, so inserting or moving a message there shifts the numbers of those after it in
// the same file. An enumeration starts with the number of its enclosing message: StateOptions is
// {5}, and its two enumerations are {5, 0} and {5, 1}. Messages and enumerations are numbered
// separately, so a map entry nested in a message does not shift them.
const std::vector<TypeCase>& TypeCases() {
  static const std::vector<TypeCase> cases = {
      {"zorv.proto.common.v1.HTTPExtension", kCommon, {0}, &OfMessage<common::HTTPExtension>},
      {"zorv.proto.common.v1.HTTPExtension.Verb",
       kCommon,
       {0, 0},
       &OfEnum<common::HTTPExtension_Verb>},
      {"zorv.proto.common.v1.InvokeRequest", kCommon, {1}, &OfMessage<common::InvokeRequest>},
      {"zorv.proto.common.v1.InvokeResponse", kCommon, {2}, &OfMessage<common::InvokeResponse>},
      {"zorv.proto.common.v1.StateItem", kCommon, {3}, &OfMessage<common::StateItem>},
      {"zorv.proto.common.v1.Etag", kCommon, {4}, &OfMessage<common::Etag>},
      {"zorv.proto.common.v1.StateOptions", kCommon, {5}, &OfMessage<common::StateOptions>},
      {"zorv.proto.common.v1.StateOptions.StateConcurrency",
       kCommon,
       {5, 0},
       &OfEnum<common::StateOptions_StateConcurrency>},
      {"zorv.proto.common.v1.StateOptions.StateConsistency",
       kCommon,
       {5, 1},
       &OfEnum<common::StateOptions_StateConsistency>},

      {"zorv.proto.runtime.v1.TopicEventRequest",
       kAppCallback,
       {0},
       &OfMessage<runtime::TopicEventRequest>},
      {"zorv.proto.runtime.v1.TopicEventResponse",
       kAppCallback,
       {1},
       &OfMessage<runtime::TopicEventResponse>},
      {"zorv.proto.runtime.v1.BindingEventRequest",
       kAppCallback,
       {2},
       &OfMessage<runtime::BindingEventRequest>},
      {"zorv.proto.runtime.v1.BindingEventResponse",
       kAppCallback,
       {3},
       &OfMessage<runtime::BindingEventResponse>},
      {"zorv.proto.runtime.v1.ListTopicSubscriptionsResponse",
       kAppCallback,
       {4},
       &OfMessage<runtime::ListTopicSubscriptionsResponse>},
      {"zorv.proto.runtime.v1.TopicSubscription",
       kAppCallback,
       {5},
       &OfMessage<runtime::TopicSubscription>},
      {"zorv.proto.runtime.v1.ListInputBindingsResponse",
       kAppCallback,
       {6},
       &OfMessage<runtime::ListInputBindingsResponse>},
      {"zorv.proto.runtime.v1.TopicEventResponse.TopicEventResponseStatus",
       kAppCallback,
       {1, 0},
       &OfEnum<runtime::TopicEventResponse_TopicEventResponseStatus>},
      {"zorv.proto.runtime.v1.BindingEventResponse.BindingEventConcurrency",
       kAppCallback,
       {3, 0},
       &OfEnum<runtime::BindingEventResponse_BindingEventConcurrency>},

      {"zorv.proto.runtime.v1.InvokeServiceRequest",
       kZorv,
       {0},
       &OfMessage<runtime::InvokeServiceRequest>},
      {"zorv.proto.runtime.v1.GetStateRequest", kZorv, {1}, &OfMessage<runtime::GetStateRequest>},
      {"zorv.proto.runtime.v1.GetBulkStateRequest",
       kZorv,
       {2},
       &OfMessage<runtime::GetBulkStateRequest>},
      {"zorv.proto.runtime.v1.GetBulkStateResponse",
       kZorv,
       {3},
       &OfMessage<runtime::GetBulkStateResponse>},
      {"zorv.proto.runtime.v1.BulkStateItem", kZorv, {4}, &OfMessage<runtime::BulkStateItem>},
      {"zorv.proto.runtime.v1.GetStateResponse", kZorv, {5}, &OfMessage<runtime::GetStateResponse>},
      {"zorv.proto.runtime.v1.DeleteStateRequest",
       kZorv,
       {6},
       &OfMessage<runtime::DeleteStateRequest>},
      {"zorv.proto.runtime.v1.DeleteBulkStateRequest",
       kZorv,
       {7},
       &OfMessage<runtime::DeleteBulkStateRequest>},
      {"zorv.proto.runtime.v1.SaveStateRequest", kZorv, {8}, &OfMessage<runtime::SaveStateRequest>},
      {"zorv.proto.runtime.v1.PublishEventRequest",
       kZorv,
       {9},
       &OfMessage<runtime::PublishEventRequest>},
      {"zorv.proto.runtime.v1.InvokeBindingRequest",
       kZorv,
       {10},
       &OfMessage<runtime::InvokeBindingRequest>},
      {"zorv.proto.runtime.v1.InvokeBindingResponse",
       kZorv,
       {11},
       &OfMessage<runtime::InvokeBindingResponse>},
      {"zorv.proto.runtime.v1.GetSecretRequest",
       kZorv,
       {12},
       &OfMessage<runtime::GetSecretRequest>},
      {"zorv.proto.runtime.v1.GetSecretResponse",
       kZorv,
       {13},
       &OfMessage<runtime::GetSecretResponse>},
      {"zorv.proto.runtime.v1.GetBulkSecretRequest",
       kZorv,
       {14},
       &OfMessage<runtime::GetBulkSecretRequest>},
      {"zorv.proto.runtime.v1.SecretResponse", kZorv, {15}, &OfMessage<runtime::SecretResponse>},
      {"zorv.proto.runtime.v1.GetBulkSecretResponse",
       kZorv,
       {16},
       &OfMessage<runtime::GetBulkSecretResponse>},
      {"zorv.proto.runtime.v1.TransactionalStateOperation",
       kZorv,
       {17},
       &OfMessage<runtime::TransactionalStateOperation>},
      {"zorv.proto.runtime.v1.ExecuteStateTransactionRequest",
       kZorv,
       {18},
       &OfMessage<runtime::ExecuteStateTransactionRequest>},
      {"zorv.proto.runtime.v1.RegisterActorTimerRequest",
       kZorv,
       {19},
       &OfMessage<runtime::RegisterActorTimerRequest>},
      {"zorv.proto.runtime.v1.UnregisterActorTimerRequest",
       kZorv,
       {20},
       &OfMessage<runtime::UnregisterActorTimerRequest>},
      {"zorv.proto.runtime.v1.RegisterActorReminderRequest",
       kZorv,
       {21},
       &OfMessage<runtime::RegisterActorReminderRequest>},
      {"zorv.proto.runtime.v1.UnregisterActorReminderRequest",
       kZorv,
       {22},
       &OfMessage<runtime::UnregisterActorReminderRequest>},
      {"zorv.proto.runtime.v1.GetActorStateRequest",
       kZorv,
       {23},
       &OfMessage<runtime::GetActorStateRequest>},
      {"zorv.proto.runtime.v1.GetActorStateResponse",
       kZorv,
       {24},
       &OfMessage<runtime::GetActorStateResponse>},
      {"zorv.proto.runtime.v1.ExecuteActorStateTransactionRequest",
       kZorv,
       {25},
       &OfMessage<runtime::ExecuteActorStateTransactionRequest>},
      {"zorv.proto.runtime.v1.TransactionalActorStateOperation",
       kZorv,
       {26},
       &OfMessage<runtime::TransactionalActorStateOperation>},
      {"zorv.proto.runtime.v1.InvokeActorRequest",
       kZorv,
       {27},
       &OfMessage<runtime::InvokeActorRequest>},
      {"zorv.proto.runtime.v1.InvokeActorResponse",
       kZorv,
       {28},
       &OfMessage<runtime::InvokeActorResponse>},
      {"zorv.proto.runtime.v1.GetMetadataResponse",
       kZorv,
       {29},
       &OfMessage<runtime::GetMetadataResponse>},
      {"zorv.proto.runtime.v1.ActiveActorsCount",
       kZorv,
       {30},
       &OfMessage<runtime::ActiveActorsCount>},
      {"zorv.proto.runtime.v1.RegisteredComponents",
       kZorv,
       {31},
       &OfMessage<runtime::RegisteredComponents>},
      {"zorv.proto.runtime.v1.SetMetadataRequest",
       kZorv,
       {32},
       &OfMessage<runtime::SetMetadataRequest>},
  };
  return cases;
}

// The full name of the declaration that `path` leads to in a file descriptor.
std::string Resolve(const FileDescriptorProto& file, const std::vector<int>& path, bool is_enum) {
  // Gives an empty string, which equals no expected name, when the path is empty or points past
  // the last message. Only the upper bound is tested, so the numbers must not be negative.
  if (path.empty() || path[0] >= file.message_type_size()) return "";
  const auto& message = file.message_type(path[0]);
  std::string name = file.package() + "." + message.name();
  // A message path must have exactly one number; a longer one gives an empty string and is not cut
  // short.
  if (!is_enum) return path.size() == 1 ? name : "";
  // An enumeration needs both numbers, the second within its message. {5, 1} in the common file
  // leads to StateOptions and then to StateConsistency, giving
  // zorv.proto.common.v1.StateOptions.StateConsistency.
  if (path.size() != 2 || path[1] >= message.enum_type_size()) return "";
  return name + "." + message.enum_type(path[1]).name();
}

// Checks each row in two ways: the path against the hand-written one, and then by following it
// through the decompressed file to see that it ends at the named type. The second check catches a
// path and a file that do not belong together.
TEST(LegacyDescriptorTest, EveryTypeGivesItsFilesCompressedFormAndItsIndexPath) {
  for (const TypeCase& row : TypeCases()) {
    SCOPED_TRACE(row.type);
    const Access got = row.access();
    // Ties the row's name to its function, so a row that names one type but fetches another fails
    // here.
    EXPECT_EQ(got.full_name, row.type);
    EXPECT_EQ(got.legacy.index_path, row.path);

    const auto* file =
        google::protobuf::DescriptorPool::generated_pool()->FindFileByName(std::string(row.file));
    // The file is dereferenced just below, so an unregistered name has to end the test at this
    // point.
    ASSERT_NE(file, nullptr);
    // Every type of a file shares that file's one compressed form.
    EXPECT_EQ(got.legacy.compressed_file.data(), CompressedSchemaFile(*file).data());

    // Starts from the bytes that the legacy access handed out, not from the pool, so the checks
    // that follow depend on that data alone.
    const std::optional<std::string> raw = zorv::testing::Gunzip(got.legacy.compressed_file);
    ASSERT_TRUE(raw.has_value());
    FileDescriptorProto proto;
    ASSERT_TRUE(proto.ParseFromString(*raw));
    EXPECT_EQ(proto.name(), row.file);
    // Path length can stand for the kind of type because the two-number rows in the table are all
    // enumerations; a row for a nested message would need a flag of its own.
    const bool is_enum = row.path.size() == 2;
    // Follows the path that was returned, not the expected one, so the result shows where a user
    // of the legacy access would arrive.
    EXPECT_EQ(Resolve(proto, got.legacy.index_path, is_enum), row.type);
  }
}

// The access as a static initialiser of this file sees it. Linked statically,
// its priority runs it before every initialiser of default priority, so before
// the library has set the File_... pointers. A shared library's initialisers
// all run before those of the program that loads it, whatever their priority,
// so there the pointers are set already.
struct EarlyAccess {
  bool files_were_set = common::File_zorv_proto_common_v1_common_proto != nullptr ||
                        runtime::File_zorv_proto_runtime_v1_appcallback_proto != nullptr ||
                        runtime::File_zorv_proto_runtime_v1_zorv_proto != nullptr;
  LegacyDescriptor common_file = MessageLegacyDescriptor<common::StateItem>();
  LegacyDescriptor appcallback_file =
      EnumLegacyDescriptor<runtime::TopicEventResponse_TopicEventResponseStatus>();
  LegacyDescriptor zorv_file = MessageLegacyDescriptor<runtime::SaveStateRequest>();
};
[[gnu::init_priority(101)]] const EarlyAccess kEarlyAccess;

TEST(LegacyDescriptorTest, GivesAStaticInitialiserOfAnotherFileTheSameBytes) {
  if (ZORV_SHARED_LIBRARIES) {
    ASSERT_TRUE(kEarlyAccess.files_were_set) << "the shared library was not initialised first";
  } else {
    ASSERT_FALSE(kEarlyAccess.files_were_set) << "the early access ran too late to show anything";
  }
  const std::vector<std::pair<const LegacyDescriptor&, LegacyDescriptor>> cases = {
      {kEarlyAccess.common_file, MessageLegacyDescriptor<common::StateItem>()},
      {kEarlyAccess.appcallback_file,
       EnumLegacyDescriptor<runtime::TopicEventResponse_TopicEventResponseStatus>()},
      {kEarlyAccess.zorv_file, MessageLegacyDescriptor<runtime::SaveStateRequest>()},
  };
  for (const auto& [early, now] : cases) {
    EXPECT_FALSE(early.compressed_file.empty());
    EXPECT_EQ(early.compressed_file.data(), now.compressed_file.data());
    EXPECT_EQ(early.index_path, now.index_path);
  }
}

TEST(LegacyDescriptorTest, TypesOutsideTheApiHaveNoCompressedForm) {
  EXPECT_TRUE(MessageLegacyDescriptor<google::protobuf::Empty>().compressed_file.empty());

  // The common file built again in a pool of its own is not the API's file.
  google::protobuf::DescriptorPool pool;
  for (const auto* generated :
       {google::protobuf::Any::descriptor()->file(), common::StateItem::descriptor()->file()}) {
    FileDescriptorProto proto;
    generated->CopyTo(&proto);
    ASSERT_NE(pool.BuildFile(proto), nullptr);
  }
  const auto* copy = pool.FindFileByName("zorv/proto/common/v1/common.proto");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(CompressedSchemaFile(*copy).empty());
}

}  // namespace
}  // namespace zorv::proto
