// Wire encoding of the API messages: each row is built, encoded and compared
// byte for byte, then decoded back.

#include <google/protobuf/any.pb.h>
#include <google/protobuf/empty.pb.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/api/hex.h"

#include <zorv/proto/common/v1/common.pb.h>
#include <zorv/proto/runtime/v1/appcallback.pb.h>
#include <zorv/proto/runtime/v1/zorv.pb.h>

namespace {

namespace pb = google::protobuf;
namespace common = zorv::proto::common::v1;
namespace runtime = zorv::proto::runtime::v1;
using apitest::Bytes;
using apitest::Hex;
using apitest::HexDiff;

// Builds a table of API messages paired with their expected wire bytes and runs one parameterized
// test per row. Small templates fill a concrete message and hand it out as a const base pointer,
// and per-area functions return rows that are joined into one list for the test suite. A row's
// direction decides whether the message is serialized and compared before the bytes are parsed,
// and an optional typed check then looks at the parsed copy. Rows set fields positionally, so the
// order of the row struct's members matters. A row that is also encoded should hold at most one
// entry per map, because protobuf does not fix map order.
enum class Direction {
  kEncodeAndDecode,  // `bytes` is the encoding of `message`
  kDecodeOnly,       // `bytes` decodes to `message` but is not how it encodes
};

// Rows are copied into the combined list and again into the test parameters. The shared pointer to
// a const message makes those copies cheap and keeps one row from altering the message another
// copy points to.
struct WireCase {
  // Becomes part of the test name, so it must be unique across the families and hold only
  // characters googletest accepts there.
  std::string name;
  // Serves as the source for encoding and as the expected value after decoding; its dynamic type
  // also decides which message type the bytes are parsed into.
  std::shared_ptr<const pb::Message> message;
  std::string bytes;
  // A row that passes a check has to spell this out too, since the check comes after it in the
  // positional list.
  Direction direction = Direction::kEncodeAndDecode;
  // Further checks on the decoded message, beyond equality with `message`.
  std::function<void(const pb::Message&)> check = nullptr;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WireCase. Without it a failing row would be printed as a raw dump of the object's bytes.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

// M is named by the caller and Fill is deduced, which lets rows pass a lambda taking `auto& m` and
// still use the setters of the concrete type. After the return the message can be reached only
// through the const base class.
template <typename M, typename Fill>
std::shared_ptr<const pb::Message> Make(Fill fill) {
  auto message = std::make_shared<M>();
  fill(*message);
  return message;
}

// For rows where no field is set. With no field present the encoding has zero bytes, which is why
// these rows expect "".
template <typename M>
std::shared_ptr<const pb::Message> Empty() {
  return std::make_shared<M>();
}

// Wraps a check written for M so that it fits the untyped `check` member. The static_cast is not
// verified at run time, so M must be the type of the row's own message; the test parses into that
// same type.
template <typename M, typename F>
std::function<void(const pb::Message&)> Check(F f) {
  return [f](const pb::Message& m) { f(static_cast<const M&>(m)); };
}

// Fills the parts shared by the invocation rows. With GET the extension encodes as 22 05 08 01 12
// 01 71, that is verb 1 and querystring "q".
void SetInvocation(common::InvokeRequest& m, common::HTTPExtension_Verb verb) {
  m.set_method("m");
  // Calling mutable_http_extension() marks the submessage as present even when the verb is NONE.
  // NONE is zero and is not written, so the extension then encodes as 22 00 instead of vanishing.
  m.mutable_http_extension()->set_verb(verb);
  if (verb == common::HTTPExtension_Verb_GET) m.mutable_http_extension()->set_querystring("q");
}

// A tag byte is the field number shifted left by three, plus the wire type. In 12 01 31, 0x12 is
// field 2 with a length prefix, 01 the length and 31 the text "1". The etag rows show the
// difference between a text etag and an etag message, which adds an inner 0a 01 31.
std::vector<WireCase> StateCases() {
  return {
      {"StateOptionsZeroValuesAreNotWritten", Empty<common::StateOptions>(), ""},
      {"StateOptionsLastWriteStrong", Make<common::StateOptions>([](auto& m) {
         m.set_concurrency(common::StateOptions_StateConcurrency_CONCURRENCY_LAST_WRITE);
         m.set_consistency(common::StateOptions_StateConsistency_CONSISTENCY_STRONG);
       }),
       Bytes("08 02 10 02")},
      {"GetStateResponseEtagIsText",
       Make<runtime::GetStateResponse>([](auto& m) { m.set_etag("1"); }), Bytes("12 01 31")},
      {"DeleteStateRequestEtagIsMessage",
       Make<runtime::DeleteStateRequest>([](auto& m) { m.mutable_etag()->set_value("1"); }),
       Bytes("1a 03 0a 01 31")},
      {"GetBulkStateRequest", Make<runtime::GetBulkStateRequest>([](auto& m) {
         m.set_store_name("s");
         m.add_keys("a");
         m.add_keys("b");
         // 18 is field 3 as a varint and 0a is ten. The next row leaves the field at zero and the
         // same bytes end before the 18.
         m.set_parallelism(10);
       }),
       Bytes("0a 01 73 12 01 61 12 01 62 18 0a")},
      {"GetBulkStateRequestParallelismZero", Make<runtime::GetBulkStateRequest>([](auto& m) {
         m.set_store_name("s");
         m.add_keys("a");
         m.add_keys("b");
       }),
       Bytes("0a 01 73 12 01 61 12 01 62")},
      {"GetBulkStateRequestNegativeParallelism",
       Make<runtime::GetBulkStateRequest>([](auto& m) { m.set_parallelism(-1); }),
       Bytes("18 ff ff ff ff ff ff ff ff ff 01")},
      {"BulkStateItemEtagIsText", Make<runtime::BulkStateItem>([](auto& m) {
         m.set_key("k");
         m.set_etag("1");
       }),
       Bytes("0a 01 6b 1a 01 31")},
  };
}

// Covers nested messages, whose lengths have to add up. In the first row 1a 0a announces ten
// bytes: three for method "m", two for the extension's tag and length, and five for its content.
// Several rows also tell a present but empty submessage from an absent one, which equal field
// values alone would not show.
std::vector<WireCase> InvocationCases() {
  return {
      {"InvokeServiceRequestWithGet", Make<runtime::InvokeServiceRequest>([](auto& m) {
         m.set_id("app");
         SetInvocation(*m.mutable_message(), common::HTTPExtension_Verb_GET);
       }),
       Bytes("0a 03 61 70 70 1a 0a 0a 01 6d 22 05 08 01 12 01 71")},
      {"InvokeServiceRequestEmptyExtensionStaysPresent",
       Make<runtime::InvokeServiceRequest>([](auto& m) {
         m.set_id("app");
         // The inner message is five bytes here, 0a 01 6d 22 00. The closing 22 00 is what lets
         // the reader see that an extension was sent.
         SetInvocation(*m.mutable_message(), common::HTTPExtension_Verb_NONE);
       }),
       Bytes("0a 03 61 70 70 1a 05 0a 01 6d 22 00"), Direction::kEncodeAndDecode,
       Check<runtime::InvokeServiceRequest>(
           [](const auto& m) { EXPECT_TRUE(m.message().has_http_extension()); })},
      {"HTTPExtensionVerbNoneIsNotWritten",
       Make<common::HTTPExtension>([](auto& m) { m.set_querystring("q"); }), Bytes("12 01 71")},
      {"InvokeRequestPayloadInsideAny", Make<common::InvokeRequest>([](auto& m) {
         SetInvocation(m, common::HTTPExtension_Verb_GET);
         // The payload sits in the value field of the Any, field 2, hence 12 04 around 12 02 68
         // 69. No type URL is set, so no field 1 appears inside it.
         m.mutable_data()->set_value("hi");
         m.set_content_type("text/plain");
       }),
       Bytes("0a 01 6d 12 04 12 02 68 69 1a 0a") + "text/plain" + Bytes("22 05 08 01 12 01 71")},
      {"InvokeRequestEmptyAnyStaysPresent",
       Make<common::InvokeRequest>([](auto& m) { m.mutable_data(); }), Bytes("12 00"),
       Direction::kEncodeAndDecode,
       Check<common::InvokeRequest>([](const auto& m) { EXPECT_TRUE(m.has_data()); })},
      {"InvokeResponseWithoutData",
       Make<common::InvokeResponse>([](auto& m) { m.set_content_type("text/plain"); }),
       Bytes("12 0a") + "text/plain", Direction::kEncodeAndDecode,
       Check<common::InvokeResponse>([](const auto& m) { EXPECT_FALSE(m.has_data()); })},
      {"InvokeResponseWithTypeUrl", Make<common::InvokeResponse>([](auto& m) {
         // With a type URL the Any grows to seven bytes: 0a 01 74 for the URL and 12 02 68 69 for
         // the value.
         m.mutable_data()->set_type_url("t");
         m.mutable_data()->set_value("hi");
       }),
       Bytes("0a 07 0a 01 74 12 02 68 69"), Direction::kEncodeAndDecode,
       Check<common::InvokeResponse>([](const auto& m) { EXPECT_EQ(m.data().value(), "hi"); })},
      {"HTTPExtensionUndeclaredVerbSurvives", Make<common::HTTPExtension>([](auto& m) {
         // Generated proto3 enums are open, so a number without a declared name can be stored,
         // written and read back.
         m.set_verb(static_cast<common::HTTPExtension_Verb>(9));
       }),
       Bytes("08 09"), Direction::kEncodeAndDecode, Check<common::HTTPExtension>([](const auto& m) {
         EXPECT_EQ(m.verb(), 9);
         // The text form falls back to the number when the value has no name. Seeing it under
         // `verb` also shows that the value was kept in the field and not among the unknown
         // fields.
         EXPECT_EQ(m.ShortDebugString(), "verb: 9");
       })},
  };
}

// Mixes plain text with hex in the expected bytes: a length such as 06 is followed by the text
// itself, so changing "pubsub" or "orders" means changing the length before it too.
std::vector<WireCase> PublishBindingSecretCases() {
  return {
      {"PublishEventRequest", Make<runtime::PublishEventRequest>([](auto& m) {
         m.set_pubsub_name("pubsub");
         m.set_topic("orders");
         m.set_data(Bytes("01 02"));
       }),
       Bytes("0a 06") + "pubsub" + Bytes("12 06") + "orders" + Bytes("1a 02 01 02")},
      {"InvokeBindingRequestOperationIsField4", Make<runtime::InvokeBindingRequest>([](auto& m) {
         m.set_name("n");
         m.set_operation("create");
       }),
       Bytes("0a 01 6e 22 06") + "create"},
      {"InvokeBindingRequestAllFieldsInNumberOrder",
       Make<runtime::InvokeBindingRequest>([](auto& m) {
         // The setters run in the order 4, 3, 2, 1 on purpose of the comparison: the bytes still
         // come out as fields 1, 2, 3, 4. The map entry is a nested message with the key as field
         // 1 and the value as field 2, giving 1a 06 0a 01 6b 12 01 76.
         m.set_operation("o");
         (*m.mutable_metadata())["k"] = "v";
         m.set_data(Bytes("01"));
         m.set_name("n");
       }),
       Bytes("0a 01 6e 12 01 01 1a 06 0a 01 6b 12 01 76 22 01 6f")},
      {"GetBulkSecretResponseEntryWithoutValue",
       Make<runtime::GetBulkSecretResponse>([](auto& m) { (*m.mutable_data())["k"]; }),
       Bytes("0a 03 0a 01 6b"), Direction::kDecodeOnly,
       Check<runtime::GetBulkSecretResponse>([](const auto& m) {
         // Has to be an ASSERT, because at("k") on the next line needs the key to exist. It leaves
         // just this lambda, not the test.
         ASSERT_EQ(m.data().count("k"), 1u);
         EXPECT_EQ(m.data().at("k").secrets_size(), 0);
       })},
      {"GetBulkSecretResponseWithoutEntries", Empty<runtime::GetBulkSecretResponse>(), "",
       Direction::kEncodeAndDecode,
       Check<runtime::GetBulkSecretResponse>([](const auto& m) { EXPECT_TRUE(m.data().empty()); })},
      {"SecretResponseWithoutEntries", Empty<runtime::SecretResponse>(), "",
       Direction::kEncodeAndDecode,
       Check<runtime::SecretResponse>([](const auto& m) { EXPECT_TRUE(m.secrets().empty()); })},
  };
}

// Usable for any message with these three setters. The two unregister rows share it and expect
// identical bytes, which pins the same numbering, 1 to 3, in both types.
template <typename M>
std::shared_ptr<const pb::Message> ActorTimerName() {
  return Make<M>([](auto& m) {
    m.set_actor_type("t");
    m.set_actor_id("1");
    m.set_name("n");
  });
}

// The values are deliberately not times or durations: they come back unchanged because both fields
// are carried as plain text. They are fields 4 and 5, with lengths 0a for "not a time" and 05 for
// "often".
template <typename M>
std::shared_ptr<const pb::Message> DueTimeAndPeriod() {
  return Make<M>([](auto& m) {
    m.set_due_time("not a time");
    m.set_period("often");
  });
}

// The byte ff never occurs in valid UTF-8, so this checks that `data` carries raw bytes and not
// text.
template <typename M>
std::shared_ptr<const pb::Message> DataFF() {
  return Make<M>([](auto& m) { m.set_data(Bytes("ff")); });
}

// Timer and reminder registrations diverge after field 5, and that is easy to mix up. Tag 32 is
// field 6, which is the callback in a timer but the data in a reminder; a timer's data has tag 3a,
// field 7.
std::vector<WireCase> ActorCases() {
  return {
      {"UnregisterActorTimerRequest", ActorTimerName<runtime::UnregisterActorTimerRequest>(),
       Bytes("0a 01 74 12 01 31 1a 01 6e")},
      {"UnregisterActorReminderRequest", ActorTimerName<runtime::UnregisterActorReminderRequest>(),
       Bytes("0a 01 74 12 01 31 1a 01 6e")},
      {"RegisterActorTimerRequestCallbackIsField6",
       Make<runtime::RegisterActorTimerRequest>([](auto& m) { m.set_callback("c"); }),
       Bytes("32 01 63")},
      {"RegisterActorTimerRequestDataIsField7",
       Make<runtime::RegisterActorTimerRequest>([](auto& m) { m.set_data(Bytes("01")); }),
       Bytes("3a 01 01")},
      {"RegisterActorReminderRequestDataIsField6",
       Make<runtime::RegisterActorReminderRequest>([](auto& m) { m.set_data(Bytes("01")); }),
       Bytes("32 01 01")},
      {"RegisterActorTimerRequestTimesAreText",
       DueTimeAndPeriod<runtime::RegisterActorTimerRequest>(),
       Bytes("22 0a") + "not a time" + Bytes("2a 05") + "often"},
      {"RegisterActorReminderRequestTimesAreText",
       DueTimeAndPeriod<runtime::RegisterActorReminderRequest>(),
       Bytes("22 0a") + "not a time" + Bytes("2a 05") + "often"},
      {"TransactionalActorStateOperationEmptyValueStaysPresent",
       Make<runtime::TransactionalActorStateOperation>([](auto& m) { m.mutable_value(); }),
       Bytes("1a 00"), Direction::kEncodeAndDecode,
       Check<runtime::TransactionalActorStateOperation>(
           [](const auto& m) { EXPECT_TRUE(m.has_value()); })},
      {"TransactionalActorStateOperationWithoutValue",
       Empty<runtime::TransactionalActorStateOperation>(), "", Direction::kEncodeAndDecode,
       Check<runtime::TransactionalActorStateOperation>(
           [](const auto& m) { EXPECT_FALSE(m.has_value()); })},
      {"TransactionalActorStateOperationKeyAndValue",
       Make<runtime::TransactionalActorStateOperation>([](auto& m) {
         m.set_key("k");
         // The value is an Any, so the two raw bytes are wrapped twice: 12 02 01 02 inside, then
         // 1a 04 around it.
         m.mutable_value()->set_value(Bytes("01 02"));
       }),
       Bytes("12 01 6b 1a 04 12 02 01 02")},
      {"ExecuteActorStateTransactionRequestInListOrder",
       Make<runtime::ExecuteActorStateTransactionRequest>([](auto& m) {
         m.set_actor_type("t");
         m.set_actor_id("1");
         // Repeated messages are written one after another with the same tag, 1a 03 here for each
         // operation, and "a" must stay ahead of "b".
         m.add_operations()->set_key("a");
         m.add_operations()->set_key("b");
       }),
       Bytes("0a 01 74 12 01 31 1a 03 12 01 61 1a 03 12 01 62")},
      {"GetActorStateResponseEmptyBody", Empty<runtime::GetActorStateResponse>(), ""},
      {"InvokeActorResponseEmptyBody", Empty<runtime::InvokeActorResponse>(), ""},
      {"GetActorStateResponseDataFF", DataFF<runtime::GetActorStateResponse>(), Bytes("0a 01 ff")},
      {"InvokeActorResponseDataFF", DataFF<runtime::InvokeActorResponse>(), Bytes("0a 01 ff")},
  };
}

// Counts are varints, so a zero count leaves no bytes and -1 takes the ten-byte form. Lists and
// maps without elements leave no trace either.
std::vector<WireCase> MetadataCases() {
  return {
      {"ActiveActorsCount", Make<runtime::ActiveActorsCount>([](auto& m) {
         m.set_type("actor");
         m.set_count(3);
       }),
       Bytes("0a 05") + "actor" + Bytes("10 03")},
      {"ActiveActorsCountZero",
       Make<runtime::ActiveActorsCount>([](auto& m) { m.set_type("actor"); }),
       Bytes("0a 05") + "actor"},
      {"ActiveActorsCountNegative",
       Make<runtime::ActiveActorsCount>([](auto& m) { m.set_count(-1); }),
       Bytes("10 ff ff ff ff ff ff ff ff ff 01")},
      {"RegisteredComponents", Make<runtime::RegisteredComponents>([](auto& m) {
         m.set_name("cache");
         m.set_type("state.mock");
         m.set_version("v1");
       }),
       Bytes("0a 05") + "cache" + Bytes("12 0a") + "state.mock" + Bytes("1a 02") + "v1"},
      {"GetMetadataResponse", Make<runtime::GetMetadataResponse>([](auto& m) {
         m.set_id("app");
         // The returned pointer belongs to the response and must not be deleted. The element
         // encodes to nine bytes, 0a 05 "actor" 10 02, hence the 12 09 in front of it.
         auto* count = m.add_active_actors_count();
         count->set_type("actor");
         count->set_count(2);
       }),
       Bytes("0a 03") + "app" + Bytes("12 09 0a 05") + "actor" + Bytes("10 02")},
      {"GetMetadataResponseExtendedMetadata", Make<runtime::GetMetadataResponse>([](auto& m) {
         (*m.mutable_extended_metadata())["k"] = "v";
       }),
       Bytes("22 06 0a 01 6b 12 01 76")},
      {"GetMetadataResponseKeepsElementOrder", Make<runtime::GetMetadataResponse>([](auto& m) {
         // Elements are added in descending order so that any sorting on the way would change the
         // bytes.
         m.add_active_actors_count()->set_type("b");
         m.add_active_actors_count()->set_type("a");
         m.add_registered_components()->set_name("y");
         m.add_registered_components()->set_name("x");
       }),
       Bytes("12 03 0a 01 62 12 03 0a 01 61 1a 03 0a 01 79 1a 03 0a 01 78"),
       Direction::kEncodeAndDecode, Check<runtime::GetMetadataResponse>([](const auto& m) {
         // The size is asserted before indexing, since reading an element past the end of a
         // repeated field is not allowed.
         ASSERT_EQ(m.active_actors_count_size(), 2);
         EXPECT_EQ(m.active_actors_count(0).type(), "b");
         ASSERT_EQ(m.registered_components_size(), 2);
         EXPECT_EQ(m.registered_components(0).name(), "y");
       })},
      {"GetMetadataResponseWithoutElements", Empty<runtime::GetMetadataResponse>(), "",
       Direction::kEncodeAndDecode, Check<runtime::GetMetadataResponse>([](const auto& m) {
         EXPECT_EQ(m.active_actors_count_size(), 0);
         EXPECT_EQ(m.registered_components_size(), 0);
       })},
      {"SetMetadataRequestEmpty", Empty<runtime::SetMetadataRequest>(), ""},
      {"GetMetadataRequestEmpty", Empty<pb::Empty>(), ""},
  };
}

// Shared by two rows that differ in the order of their bytes. The data is set first although topic
// has the lower number, so setter order cannot explain the encoded order.
std::shared_ptr<const pb::Message> TopicAndData() {
  return Make<runtime::TopicEventRequest>([](auto& m) {
    m.set_data("d");
    m.set_topic("t");
  });
}

std::vector<WireCase> AppCallbackCases() {
  // Kept in a variable so that both rows with this message run the same check on what they parsed.
  auto topic_and_data = Check<runtime::TopicEventRequest>([](const auto& m) {
    EXPECT_EQ(m.topic(), "t");
    EXPECT_EQ(m.data(), "d");
  });
  return {
      {"TopicEventResponseSuccessIsEmpty", Empty<runtime::TopicEventResponse>(), "",
       Direction::kEncodeAndDecode, Check<runtime::TopicEventResponse>([](const auto& m) {
         // SUCCESS is the zero value, so an empty response reads as success and a success response
         // has no bytes.
         EXPECT_EQ(m.status(), runtime::TopicEventResponse_TopicEventResponseStatus_SUCCESS);
       })},
      {"TopicEventResponseUndeclaredStatusSurvives", Make<runtime::TopicEventResponse>([](auto& m) {
         m.set_status(static_cast<runtime::TopicEventResponse_TopicEventResponseStatus>(3));
       }),
       Bytes("08 03"), Direction::kEncodeAndDecode,
       Check<runtime::TopicEventResponse>([](const auto& m) {
         EXPECT_EQ(m.status(), 3);
         EXPECT_EQ(m.ShortDebugString(), "status: 3");
       })},
      {"BindingEventResponseWithoutConcurrency",
       Make<runtime::BindingEventResponse>([](auto& m) { m.set_store_name("s"); }),
       Bytes("0a 01 73"), Direction::kEncodeAndDecode,
       Check<runtime::BindingEventResponse>([](const auto& m) {
         // The field was not in the bytes, so this reads the enum's zero value, SEQUENTIAL.
         EXPECT_EQ(m.concurrency(),
                   runtime::BindingEventResponse_BindingEventConcurrency_SEQUENTIAL);
       })},
      {"BindingEventResponseUndeclaredConcurrencySurvives",
       Make<runtime::BindingEventResponse>([](auto& m) {
         // 28 is field 5 as a varint, followed by the undeclared number 7.
         m.set_concurrency(static_cast<runtime::BindingEventResponse_BindingEventConcurrency>(7));
       }),
       Bytes("28 07")},
      {"TopicEventRequestTopicIsField6DataField7", TopicAndData(), Bytes("32 01 74 3a 01 64"),
       Direction::kEncodeAndDecode, topic_and_data},
      {"TopicEventRequestDataArrivingFirst", TopicAndData(), Bytes("3a 01 64 32 01 74"),
       Direction::kDecodeOnly, topic_and_data},
  };
}

// A new family has to be listed here, otherwise its rows are built by nobody and never run.
std::vector<WireCase> AllCases() {
  std::vector<WireCase> all;
  // The function names decay to pointers in the braced list, which compiles only while the
  // families share one signature.
  for (auto family : {StateCases, InvocationCases, PublishBindingSecretCases, ActorCases,
                      MetadataCases, AppCallbackCases}) {
    auto cases = family();
    all.insert(all.end(), cases.begin(), cases.end());
  }
  return all;
}

// Holds no state of its own; a test gets its row through GetParam().
class WireTest : public ::testing::TestWithParam<WireCase> {};

// The parse, the comparison and the check run for both directions; the two byte comparisons are
// limited to rows whose bytes are the message's own encoding.
TEST_P(WireTest, MatchesBytes) {
  const WireCase& c = GetParam();
  // Adds the type and content of the expected message to every failure below.
  SCOPED_TRACE(c.message->GetTypeName() + " {" + c.message->ShortDebugString() + "}");

  if (c.direction == Direction::kEncodeAndDecode) {
    // Compared with == inside EXPECT_TRUE so that a failure prints a hex diff and not unreadable
    // binary strings.
    std::string encoded = c.message->SerializeAsString();
    EXPECT_TRUE(encoded == c.bytes) << "encoding differs\n" << HexDiff(c.bytes, encoded);
  }

  // New() gives an empty message of the same dynamic type, allocated for the caller, so the
  // unique_ptr takes ownership.
  std::unique_ptr<pb::Message> decoded(c.message->New());
  // Stops here on failure, because the comparisons below mean nothing for a half-parsed message.
  ASSERT_TRUE(decoded->ParseFromString(c.bytes)) << "does not decode: " << Hex(c.bytes);
  // Goes field by field and also tells a present empty submessage from an absent one.
  EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*decoded, *c.message))
      << "decoded:  {" << decoded->ShortDebugString() << "}\nexpected: {"
      << c.message->ShortDebugString() << "}";
  if (c.direction == Direction::kEncodeAndDecode) {
    // Serializes the parsed copy, so something lost or altered in parsing shows up as different
    // bytes. Decode-only rows skip this, as their bytes would legitimately change.
    std::string reencoded = decoded->SerializeAsString();
    EXPECT_TRUE(reencoded == c.bytes) << "re-encoding differs\n" << HexDiff(c.bytes, reencoded);
  }
  // An empty std::function must not be called, and many rows leave it empty.
  if (c.check) c.check(*decoded);
}

// Uses the row's name as the test suffix, so a failure can be rerun by a readable filter instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Messages, WireTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
