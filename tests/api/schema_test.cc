// The three schema files as registered: identity, declaration counts and
// order, services, and the field names that depart from the usual style.

#include <gmock/gmock.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <zorv/proto/common/v1/common.pb.h>
#include <zorv/proto/runtime/v1/appcallback.pb.h>
#include <zorv/proto/runtime/v1/zorv.pb.h>

namespace {

namespace pb = google::protobuf;
namespace common = zorv::proto::common::v1;
namespace runtime = zorv::proto::runtime::v1;

using ::testing::HasSubstr;
using Names = std::vector<std::string>;

// These types hold one hand-written expectation per schema file: an ExpectedFile carries counts,
// names and positions, with nested enums and services. CommonFile, AppCallbackFile and ZorvFile
// each build one, and the suite instantiation below passes them as parameters to the TEST_P
// bodies. Those bodies walk the descriptors of the generated code and compare what they find with
// the table. Lists are compared element by element, so the order of a table's rows matters as much
// as their content. The plain tests at the end check single messages directly and use no table.
struct ExpectedMethod {
  std::string name;
  // Request and reply are compared with full_name(), so they carry the package, while the method's
  // own name is the short one.
  std::string request;
  std::string reply;
};

// The methods are matched by index, so they must stand in the order in which the schema declares
// them.
struct ExpectedService {
  std::string name;
  std::vector<ExpectedMethod> methods;
};

struct ExpectedEnum {
  std::string name;  // relative to the package
  // The position of the enclosing top-level message in the file, then that of the enum within the
  // message: {5, 1} is the second enum of the sixth message.
  std::vector<int> index_path;
  Names values;  // numbered 0, 1, 2, ... in this order
  // Lets EXPECT_EQ compare whole vectors of enums; a difference in name, position or any value
  // name makes two entries unequal.
  bool operator==(const ExpectedEnum&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExpectedEnum. A failure then shows, for example, "TopicEventResponse.TopicEventResponseStatus [
// 1 0 ] { SUCCESS RETRY DROP }".
void PrintTo(const ExpectedEnum& e, std::ostream* os) {
  *os << e.name << " [";
  for (int i : e.index_path) *os << " " << i;
  *os << " ] {";
  for (const auto& v : e.values) *os << " " << v;
  *os << " }";
}

struct ExpectedFile {
  // Becomes the last part of the test's name, so it must differ between files and hold only
  // letters, digits and underscores.
  std::string test_name;
  // A function and not a descriptor, so the descriptor is looked up when a test asks for it and
  // not when the table is built. Lambdas without captures convert to this type.
  const pb::FileDescriptor* (*file)();
  std::string path;
  std::string package;
  Names imports;
  // Counts enums at file level and those nested in messages together.
  int enum_count;
  int message_count;  // map entries included
  // These are part of message_count too, so message_count is the size of top_level plus this
  // number as long as map entries are the only nested messages.
  int map_entry_count;
  // Ordered by enclosing message first and by position inside that message second, the order in
  // which the test collects them.
  std::vector<ExpectedEnum> enums;
  Names top_level;    // the top-level messages, at their positions
  Names map_entries;  // positions after the top-level messages
  std::vector<ExpectedService> services;
};

// Without an overload GoogleTest would fall back to dumping the bytes of the struct; the path is
// enough to tell the parameters apart.
void PrintTo(const ExpectedFile& f, std::ostream* os) { *os << f.path; }

const std::string kEmpty = "google.protobuf.Empty";

// Any message of a file leads to its descriptor, and StateItem serves for that here. The numbers
// must agree with the lists: six top-level messages and one map entry give 7, and one enum in
// HTTPExtension plus two in StateOptions give 3.
ExpectedFile CommonFile() {
  return {
      .test_name = "Common",
      .file = [] { return common::StateItem::descriptor()->file(); },
      .path = "zorv/proto/common/v1/common.proto",
      .package = "zorv.proto.common.v1",
      .imports = {"google/protobuf/any.proto"},
      .enum_count = 3,
      .message_count = 7,
      .map_entry_count = 1,
      .enums =
          {
              {"HTTPExtension.Verb",
               {0, 0},
               {"NONE", "GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE"}},
              {"StateOptions.StateConcurrency",
               {5, 0},
               {"CONCURRENCY_UNSPECIFIED", "CONCURRENCY_FIRST_WRITE", "CONCURRENCY_LAST_WRITE"}},
              {"StateOptions.StateConsistency",
               {5, 1},
               {"CONSISTENCY_UNSPECIFIED", "CONSISTENCY_EVENTUAL", "CONSISTENCY_STRONG"}},
          },
      .top_level = {"HTTPExtension", "InvokeRequest", "InvokeResponse", "StateItem", "Etag",
                    "StateOptions"},
      .map_entries = {"StateItem.MetadataEntry"},
      .services = {},
  };
}

// This file shares its package with the one described by ZorvFile, so only the path and the
// declarations tell them apart. Seven top-level messages and two map entries give the 9 messages.
// OnInvoke takes its types from the common package, which is why the prefix r is not used for
// them.
ExpectedFile AppCallbackFile() {
  const std::string r = "zorv.proto.runtime.v1.";
  return {
      .test_name = "AppCallback",
      .file = [] { return runtime::TopicEventRequest::descriptor()->file(); },
      .path = "zorv/proto/runtime/v1/appcallback.proto",
      .package = "zorv.proto.runtime.v1",
      .imports = {"google/protobuf/empty.proto", "zorv/proto/common/v1/common.proto"},
      .enum_count = 2,
      .message_count = 9,
      .map_entry_count = 2,
      .enums =
          {
              {"TopicEventResponse.TopicEventResponseStatus", {1, 0}, {"SUCCESS", "RETRY", "DROP"}},
              {"BindingEventResponse.BindingEventConcurrency", {3, 0}, {"SEQUENTIAL", "PARALLEL"}},
          },
      .top_level = {"TopicEventRequest", "TopicEventResponse", "BindingEventRequest",
                    "BindingEventResponse", "ListTopicSubscriptionsResponse", "TopicSubscription",
                    "ListInputBindingsResponse"},
      .map_entries = {"BindingEventRequest.MetadataEntry", "TopicSubscription.MetadataEntry"},
      .services = {{"AppCallback",
                    {
                        {"OnInvoke", "zorv.proto.common.v1.InvokeRequest",
                         "zorv.proto.common.v1.InvokeResponse"},
                        {"ListTopicSubscriptions", kEmpty, r + "ListTopicSubscriptionsResponse"},
                        {"OnTopicEvent", r + "TopicEventRequest", r + "TopicEventResponse"},
                        {"ListInputBindings", kEmpty, r + "ListInputBindingsResponse"},
                        {"OnBindingEvent", r + "BindingEventRequest", r + "BindingEventResponse"},
                    }}},
  };
}

// The rows are compared by index with the service's methods, so a method inserted in the middle of
// the schema needs its row at the same place here. Methods without arguments or without a result
// use kEmpty on that side; Shutdown uses it on both.
std::vector<ExpectedMethod> ZorvMethods() {
  const std::string r = "zorv.proto.runtime.v1.";
  return {
      {"InvokeService", r + "InvokeServiceRequest", "zorv.proto.common.v1.InvokeResponse"},
      {"GetState", r + "GetStateRequest", r + "GetStateResponse"},
      {"GetBulkState", r + "GetBulkStateRequest", r + "GetBulkStateResponse"},
      {"SaveState", r + "SaveStateRequest", kEmpty},
      {"DeleteState", r + "DeleteStateRequest", kEmpty},
      {"DeleteBulkState", r + "DeleteBulkStateRequest", kEmpty},
      {"ExecuteStateTransaction", r + "ExecuteStateTransactionRequest", kEmpty},
      {"PublishEvent", r + "PublishEventRequest", kEmpty},
      {"InvokeBinding", r + "InvokeBindingRequest", r + "InvokeBindingResponse"},
      {"GetSecret", r + "GetSecretRequest", r + "GetSecretResponse"},
      {"GetBulkSecret", r + "GetBulkSecretRequest", r + "GetBulkSecretResponse"},
      {"RegisterActorTimer", r + "RegisterActorTimerRequest", kEmpty},
      {"UnregisterActorTimer", r + "UnregisterActorTimerRequest", kEmpty},
      {"RegisterActorReminder", r + "RegisterActorReminderRequest", kEmpty},
      {"UnregisterActorReminder", r + "UnregisterActorReminderRequest", kEmpty},
      {"GetActorState", r + "GetActorStateRequest", r + "GetActorStateResponse"},
      {"ExecuteActorStateTransaction", r + "ExecuteActorStateTransactionRequest", kEmpty},
      {"InvokeActor", r + "InvokeActorRequest", r + "InvokeActorResponse"},
      {"GetMetadata", kEmpty, r + "GetMetadataResponse"},
      {"SetMetadata", r + "SetMetadataRequest", kEmpty},
      {"Shutdown", kEmpty, kEmpty},
  };
}

// The trailing numbers give each message's position in the list that CompleteMessageList builds:
// top-level messages take 0 to 32, and map entries go on from 33 to 47, which makes 48 messages in
// all. Adding a top-level message moves the number of every map entry, and the counts have to
// follow.
ExpectedFile ZorvFile() {
  return {
      .test_name = "Zorv",
      .file = [] { return runtime::SaveStateRequest::descriptor()->file(); },
      .path = "zorv/proto/runtime/v1/zorv.proto",
      .package = "zorv.proto.runtime.v1",
      .imports = {"google/protobuf/any.proto", "google/protobuf/empty.proto",
                  "zorv/proto/common/v1/common.proto"},
      .enum_count = 0,
      .message_count = 48,
      .map_entry_count = 15,
      .enums = {},
      .top_level =
          {
              "InvokeServiceRequest",                 // 0
              "GetStateRequest",                      // 1
              "GetBulkStateRequest",                  // 2
              "GetBulkStateResponse",                 // 3
              "BulkStateItem",                        // 4
              "GetStateResponse",                     // 5
              "DeleteStateRequest",                   // 6
              "DeleteBulkStateRequest",               // 7
              "SaveStateRequest",                     // 8
              "PublishEventRequest",                  // 9
              "InvokeBindingRequest",                 // 10
              "InvokeBindingResponse",                // 11
              "GetSecretRequest",                     // 12
              "GetSecretResponse",                    // 13
              "GetBulkSecretRequest",                 // 14
              "SecretResponse",                       // 15
              "GetBulkSecretResponse",                // 16
              "TransactionalStateOperation",          // 17
              "ExecuteStateTransactionRequest",       // 18
              "RegisterActorTimerRequest",            // 19
              "UnregisterActorTimerRequest",          // 20
              "RegisterActorReminderRequest",         // 21
              "UnregisterActorReminderRequest",       // 22
              "GetActorStateRequest",                 // 23
              "GetActorStateResponse",                // 24
              "ExecuteActorStateTransactionRequest",  // 25
              "TransactionalActorStateOperation",     // 26
              "InvokeActorRequest",                   // 27
              "InvokeActorResponse",                  // 28
              "GetMetadataResponse",                  // 29
              "ActiveActorsCount",                    // 30
              "RegisteredComponents",                 // 31
              "SetMetadataRequest",                   // 32
          },
      .map_entries =
          {
              "GetStateRequest.MetadataEntry",                 // 33
              "GetBulkStateRequest.MetadataEntry",             // 34
              "BulkStateItem.MetadataEntry",                   // 35
              "GetStateResponse.MetadataEntry",                // 36
              "DeleteStateRequest.MetadataEntry",              // 37
              "PublishEventRequest.MetadataEntry",             // 38
              "InvokeBindingRequest.MetadataEntry",            // 39
              "InvokeBindingResponse.MetadataEntry",           // 40
              "GetSecretRequest.MetadataEntry",                // 41
              "GetSecretResponse.DataEntry",                   // 42
              "GetBulkSecretRequest.MetadataEntry",            // 43
              "SecretResponse.SecretsEntry",                   // 44
              "GetBulkSecretResponse.DataEntry",               // 45
              "ExecuteStateTransactionRequest.MetadataEntry",  // 46
              "GetMetadataResponse.ExtendedMetadataEntry",     // 47
          },
      .services = {{"Zorv", ZorvMethods()}},
  };
}

// The name of a declaration relative to its file's package.
std::string RelativeName(const pb::FileDescriptor& file, const std::string& full_name) {
  // The extra 1 drops the dot after the package. With "zorv.proto.common.v1", 20 characters long,
  // the cut is at 21 and "zorv.proto.common.v1.StateOptions.StateConsistency" becomes
  // "StateOptions.StateConsistency". The name must belong to this file's package, and the package
  // must not be empty.
  return full_name.substr(file.package().size() + 1);
}

// Adds the message itself and then descends into the types declared inside it, to any depth. It
// follows declarations and not field types, so a message that refers to itself in a field does not
// make it loop. The pointers belong to the descriptor pool and must not be deleted.
void CollectMessages(const pb::Descriptor& message, std::vector<const pb::Descriptor*>& out) {
  out.push_back(&message);
  for (int i = 0; i < message.nested_type_count(); ++i)
    CollectMessages(*message.nested_type(i), out);
}

// Every message of the file, nested ones included, in no particular order.
std::vector<const pb::Descriptor*> AllMessages(const pb::FileDescriptor& file) {
  std::vector<const pb::Descriptor*> all;
  // Map entries turn up here as well, because protobuf represents each map field by a message
  // nested in the one that declares the field.
  for (int i = 0; i < file.message_type_count(); ++i) CollectMessages(*file.message_type(i), all);
  return all;
}

// The complete message list: the top-level messages in declaration order,
// then the messages nested in each of them, in the same order.
Names CompleteMessageList(const pb::FileDescriptor& file) {
  Names list;
  for (int i = 0; i < file.message_type_count(); ++i) {
    list.push_back(RelativeName(file, file.message_type(i)->full_name()));
  }
  // A second pass is needed to put every nested message after all top-level ones; a single loop
  // would mix them. It goes one level deep, and the map entry test checks separately that the
  // entries it finds nest nothing further.
  for (int i = 0; i < file.message_type_count(); ++i) {
    const pb::Descriptor& message = *file.message_type(i);
    for (int j = 0; j < message.nested_type_count(); ++j) {
      list.push_back(RelativeName(file, message.nested_type(j)->full_name()));
    }
  }
  return list;
}

class SchemaFileTest : public ::testing::TestWithParam<ExpectedFile> {
 protected:
  // Returns a reference to the registered descriptor itself and not to a copy, so its address can
  // be compared with the result of a pool lookup.
  const pb::FileDescriptor& file() const { return *GetParam().file(); }
};

TEST_P(SchemaFileTest, IsRegisteredUnderItsPathWithPackageAndImports) {
  const ExpectedFile& want = GetParam();
  EXPECT_EQ(file().name(), want.path);
  // Compares addresses: the lookup by path has to lead to the very descriptor that the generated
  // message class reports, not merely to one with equal content.
  EXPECT_EQ(pb::DescriptorPool::generated_pool()->FindFileByName(want.path), &file());
  EXPECT_EQ(file().package(), want.package);
  EXPECT_EQ(file().syntax(), pb::FileDescriptor::SYNTAX_PROTO3);
  Names imports;
  // Dependencies come in the order of the import statements, so reordering the imports in the
  // schema fails this test too.
  for (int i = 0; i < file().dependency_count(); ++i)
    imports.push_back(file().dependency(i)->name());
  EXPECT_EQ(imports, want.imports);
  EXPECT_EQ(file().extension_count(), 0);
}

// Compares totals only, which gives a quick signal when something was added or removed; the tests
// after it say which declaration differs.
TEST_P(SchemaFileTest, HasTheDeclarationCounts) {
  const ExpectedFile& want = GetParam();
  auto messages = AllMessages(file());
  // This covers only enums at file level; the loop adds those declared inside messages, nested
  // messages included.
  int enums = file().enum_type_count();
  int map_entries = 0;
  for (const pb::Descriptor* message : messages) {
    enums += message->enum_type_count();
    // The option marks messages that stand for a map field, as opposed to nested messages written
    // out in the schema.
    if (message->options().map_entry()) ++map_entries;
  }
  EXPECT_EQ(enums, want.enum_count);
  EXPECT_EQ(static_cast<int>(messages.size()), want.message_count);
  EXPECT_EQ(map_entries, want.map_entry_count);
  // Fatal on purpose: the loop below uses the file's own service count to index want.services and
  // would run past its end if the file had more services.
  ASSERT_EQ(file().service_count(), static_cast<int>(want.services.size()));
  for (int i = 0; i < file().service_count(); ++i) {
    EXPECT_EQ(file().service(i)->method_count(), static_cast<int>(want.services[i].methods.size()))
        << file().service(i)->name();
  }
}

// For a top-level message the short name is already the name relative to the package, so
// RelativeName is not needed here.
TEST_P(SchemaFileTest, DeclaresTopLevelMessagesInOrder) {
  const ExpectedFile& want = GetParam();
  Names top_level;
  for (int i = 0; i < file().message_type_count(); ++i) {
    top_level.push_back(file().message_type(i)->name());
  }
  EXPECT_EQ(top_level, want.top_level);
}

TEST_P(SchemaFileTest, ListsMapEntriesAfterTheTopLevelMessages) {
  const ExpectedFile& want = GetParam();
  // The expected list is the two tables joined. For the common file that is six names from
  // "HTTPExtension" to "StateOptions", followed by "StateItem.MetadataEntry".
  Names expected = want.top_level;
  expected.insert(expected.end(), want.map_entries.begin(), want.map_entries.end());
  EXPECT_EQ(CompleteMessageList(file()), expected);

  // The one map here whose values are messages; every other map entry in the three files must map
  // strings to strings.
  const std::string message_valued = "zorv.proto.runtime.v1.GetBulkSecretResponse.DataEntry";
  for (int i = 0; i < file().message_type_count(); ++i) {
    const pb::Descriptor& message = *file().message_type(i);
    // With at most one nested message each, the order of the map entries follows from the order of
    // the top-level messages alone.
    EXPECT_LE(message.nested_type_count(), 1) << message.full_name();
    for (int j = 0; j < message.nested_type_count(); ++j) {
      const pb::Descriptor& entry = *message.nested_type(j);
      // Adds the entry's full name to each failure below, since the field checks by themselves
      // would not say which map they concern.
      SCOPED_TRACE(entry.full_name());
      // Every nested message has to be a map entry, so a message written by hand inside another
      // one fails here.
      EXPECT_TRUE(entry.options().map_entry());
      EXPECT_EQ(entry.nested_type_count(), 0);
      // Stops the test before field(0) and field(1) are read from an entry that does not have
      // them.
      ASSERT_EQ(entry.field_count(), 2);
      EXPECT_EQ(entry.field(0)->name(), "key");
      EXPECT_EQ(entry.field(0)->number(), 1);
      EXPECT_EQ(entry.field(0)->type(), pb::FieldDescriptor::TYPE_STRING);
      EXPECT_EQ(entry.field(1)->name(), "value");
      EXPECT_EQ(entry.field(1)->number(), 2);
      if (entry.full_name() == message_valued) {
        // Has to be fatal, because message_type() gives null for a field of another type and the
        // next check dereferences it.
        ASSERT_EQ(entry.field(1)->type(), pb::FieldDescriptor::TYPE_MESSAGE);
        EXPECT_EQ(entry.field(1)->message_type()->full_name(),
                  "zorv.proto.runtime.v1.SecretResponse");
      } else {
        EXPECT_EQ(entry.field(1)->type(), pb::FieldDescriptor::TYPE_STRING);
      }
    }
  }
}

TEST_P(SchemaFileTest, DeclaresEnumerationsInsideMessagesInOrder) {
  const ExpectedFile& want = GetParam();
  // With no enum at file level, each one sits in a message and a two-part index path is enough to
  // place it.
  EXPECT_EQ(file().enum_type_count(), 0);
  std::vector<ExpectedEnum> enums;
  for (int i = 0; i < file().message_type_count(); ++i) {
    const pb::Descriptor& message = *file().message_type(i);
    for (int j = 0; j < message.enum_type_count(); ++j) {
      const pb::EnumDescriptor& e = *message.enum_type(j);
      // The values start out empty and are filled by the loop below; the other two members come
      // straight from the descriptors.
      ExpectedEnum found{RelativeName(file(), e.full_name()), {message.index(), e.index()}, {}};
      for (int k = 0; k < e.value_count(); ++k) {
        // Checks that the numbers run 0, 1, 2 without gaps or aliases, which is what allows the
        // tables to list value names without numbers.
        EXPECT_EQ(e.value(k)->number(), k) << e.value(k)->full_name();
        found.values.push_back(e.value(k)->name());
      }
      enums.push_back(found);
    }
  }
  EXPECT_EQ(enums, want.enums);
}

// Walks the services and methods by index, checking names, message types and the absence of
// streaming. The count checks are fatal, since the file's counts drive the indexes into the
// expected vectors.
TEST_P(SchemaFileTest, DeclaresServiceMethodsInOrderWithEmptyOptions) {
  const ExpectedFile& want = GetParam();
  ASSERT_EQ(file().service_count(), static_cast<int>(want.services.size()));
  for (int i = 0; i < file().service_count(); ++i) {
    const pb::ServiceDescriptor& service = *file().service(i);
    const ExpectedService& expected = want.services[i];
    EXPECT_EQ(service.name(), expected.name);
    ASSERT_EQ(service.method_count(), static_cast<int>(expected.methods.size()));
    for (int j = 0; j < service.method_count(); ++j) {
      const pb::MethodDescriptor& method = *service.method(j);
      // Counts from one in the message, so the trace for index 0 reads "method 1 of Zorv".
      SCOPED_TRACE("method " + std::to_string(j + 1) + " of " + service.name());
      EXPECT_EQ(method.name(), expected.methods[j].name);
      EXPECT_EQ(method.input_type()->full_name(), expected.methods[j].request);
      EXPECT_EQ(method.output_type()->full_name(), expected.methods[j].reply);
      EXPECT_FALSE(method.client_streaming());
      EXPECT_FALSE(method.server_streaming());
      // The method is copied into its proto form because options() on the descriptor returns a
      // default object when none are set, which would hide the difference between absent and empty
      // options.
      pb::MethodDescriptorProto proto;
      method.CopyTo(&proto);
      EXPECT_TRUE(proto.has_options());
      // Zero bytes means that no option is set, including unknown ones, which would still add to
      // the serialized size.
      EXPECT_EQ(proto.options().ByteSizeLong(), 0u);
    }
  }
}

// Each TEST_P above runs once for each file, so six bodies and three files give 18 tests, with
// names such as "Files/SchemaFileTest.HasTheDeclarationCounts/Common".
INSTANTIATE_TEST_SUITE_P(Files, SchemaFileTest,
                         ::testing::Values(CommonFile(), AppCallbackFile(), ZorvFile()),
                         [](const auto& param_info) { return param_info.param.test_name; });

// field(i) counts in declaration order and not by field number, so the list shows that data,
// number 7, stands before topic, number 6. Sorting the pairs would lose exactly what is checked.
TEST(SchemaFieldTest, TopicEventRequestDeclaresDataBeforeTopic) {
  const pb::Descriptor& message = *runtime::TopicEventRequest::descriptor();
  std::vector<std::pair<std::string, int>> fields;
  for (int i = 0; i < message.field_count(); ++i) {
    fields.emplace_back(message.field(i)->name(), message.field(i)->number());
  }
  std::vector<std::pair<std::string, int>> expected = {
      {"id", 1},   {"source", 2}, {"type", 3},       {"spec_version", 4}, {"data_content_type", 5},
      {"data", 7}, {"topic", 6},  {"pubsub_name", 8}};
  EXPECT_EQ(fields, expected);
}

// The JSON name alone cannot tell the two spellings apart: store_name and storeName both give
// "storeName". The schema name is therefore checked next to it.
TEST(SchemaFieldTest, KeepsFieldNamesAsSpelledWithLowerCamelJsonNames) {
  struct Row {
    const pb::Descriptor* message;
    int number;
    std::string name;
    std::string json_name;
  };
  // The first three rows are spelled in camel case in the schema itself, the last two in the usual
  // style with underscores.
  const std::vector<Row> rows = {
      {runtime::TransactionalStateOperation::descriptor(), 1, "operationType", "operationType"},
      {runtime::ExecuteStateTransactionRequest::descriptor(), 1, "storeName", "storeName"},
      {runtime::TransactionalActorStateOperation::descriptor(), 1, "operationType",
       "operationType"},
      {runtime::DeleteBulkStateRequest::descriptor(), 1, "store_name", "storeName"},
      {runtime::GetBulkStateRequest::descriptor(), 1, "store_name", "storeName"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message->full_name());
    // Looks the field up by number, so a renamed field shows up as a name mismatch instead of not
    // being found.
    const pb::FieldDescriptor* field = row.message->FindFieldByNumber(row.number);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->name(), row.name);
    EXPECT_EQ(field->json_name(), row.json_name);
  }
}

// The generated C++ accessors are all lower case, as in set_storename for storeName, so code that
// uses them does not reveal the spelling; the text form does.
TEST(SchemaFieldTest, TextFormUsesTheSchemaSpelling) {
  runtime::ExecuteStateTransactionRequest transaction;
  transaction.set_storename("s");
  // add_operations() appends a new element and returns a pointer to it, which the message owns.
  transaction.add_operations()->set_operationtype("upsert");
  EXPECT_THAT(transaction.ShortDebugString(), HasSubstr(R"(storeName: "s")"));
  EXPECT_THAT(transaction.ShortDebugString(), HasSubstr(R"(operationType: "upsert")"));

  // The counterpart with an underscore: the same kind of field keeps store_name in its text form.
  runtime::DeleteBulkStateRequest bulk;
  bulk.set_store_name("s");
  EXPECT_THAT(bulk.ShortDebugString(), HasSubstr(R"(store_name: "s")"));
}

}  // namespace
