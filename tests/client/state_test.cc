/*
 * Checks saving, reading and deleting state from both ends: what the caller gets back, and which
 * request the sidecar recorded. The first tests call the conversion helpers directly; the later
 * ones go through a client connected to a test sidecar, which is seeded with Put, told to fail
 * with FailWith and inspected through Get and Calls. Options are mostly compared as serialized
 * hex, which also shows whether a zero field was left out of the message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/client/client_fixture.h"

#include <zorv/client/client.h>
#include <zorv/client/state.h>

namespace {

using clienttest::Ok;

using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace zorv::client;
namespace common = zorv::proto::common::v1;
namespace runtime = zorv::proto::runtime::v1;
using clienttest::Hex;

// --- Text forms and enumeration numbers -------------------------------------

TEST(StateTextTest, TextForms) {
  EXPECT_EQ(String(StateConcurrency{0}), "undefined");
  EXPECT_EQ(String(StateConcurrency{1}), "first-write");
  EXPECT_EQ(String(StateConcurrency{2}), "last-write");
  EXPECT_EQ(String(StateConcurrency{3}), "undefined");
  EXPECT_EQ(String(StateConcurrency{-1}), "undefined");
  EXPECT_EQ(String(StateConsistency{0}), "undefined");
  EXPECT_EQ(String(StateConsistency{1}), "eventual");
  EXPECT_EQ(String(StateConsistency{2}), "strong");
  EXPECT_EQ(String(StateConsistency{-1}), "undefined");
  // The low 32 bits are 2, which alone would read "strong". The text form looks at the whole
  // 64-bit number, unlike the conversion to API numbers.
  EXPECT_EQ(String(StateConsistency{std::int64_t{1} << 32 | 2}), "undefined");
  EXPECT_EQ(String(OperationType{0}), "undefined");
  EXPECT_EQ(String(OperationType{1}), "upsert");
  EXPECT_EQ(String(OperationType{2}), "delete");
  EXPECT_EQ(String(OperationType{3}), "undefined");
}

TEST(StateTextTest, ApiNumbersKeepTheLow32Bits) {
  EXPECT_EQ(GetPBConcurrency(StateConcurrencyLastWrite), 2);
  EXPECT_EQ(GetPBConsistency(StateConsistencyEventual), 1);
  EXPECT_EQ(GetPBConcurrency(StateConcurrency{7}), 7);
  // Only the low half survives: 2^32 + 1 becomes 1, 5 * 2^32 becomes 0, and 0xFFFFFFFF becomes -1
  // because the result is a signed 32-bit number.
  EXPECT_EQ(GetPBConcurrency(StateConcurrency{std::int64_t{1} << 32 | 1}), 1);
  EXPECT_EQ(GetPBConsistency(StateConsistency{std::int64_t{5} << 32}), 0);
  EXPECT_EQ(GetPBConsistency(StateConsistency{0xFFFFFFFF}), -1);
}

// --- Conversions -------------------------------------------------------------

TEST(StateConversionTest, DefaultOptionsAreLastWriteAndStrong) {
  EXPECT_EQ(Hex(copyStateOptionDefaultPB().SerializeAsString()), "08021002");
  // A null pointer means that no options were given, and yields the same bytes as the defaults.
  EXPECT_EQ(Hex(toProtoStateOptions(nullptr).SerializeAsString()), "08021002");
  StateOptions defaults = copyStateOptionDefault();
  EXPECT_EQ(defaults.Concurrency, StateConcurrencyLastWrite);
  EXPECT_EQ(defaults.Consistency, StateConsistencyStrong);
}

TEST(StateConversionTest, SaveItemCarriesEverythingAndTheEtagOnlyWhenGiven) {
  // Neither a tag nor options are set here. The tag must then be absent from the message, while
  // the options are filled in with the defaults.
  const SetStateItem plain{.Key = "k", .Value = "v", .Etag = {}, .Metadata = {}, .Options = {}};
  common::StateItem message = toProtoSaveStateItem(plain);
  EXPECT_FALSE(message.has_etag());
  EXPECT_EQ(Hex(message.options().SerializeAsString()), "08021002");

  // ETag{""} is a tag that is present but empty, which has to stay distinct from no tag. The value
  // is built with an explicit length because its first byte is NUL, which would otherwise end the
  // string at once.
  const SetStateItem full{
      .Key = "k",
      .Value = std::string("\x00\xff", 2),
      .Etag = ETag{""},
      .Metadata = {{"a", "1"}},
      .Options = StateOptions{StateConcurrencyFirstWrite, StateConsistencyEventual}};
  message = toProtoSaveStateItem(full);
  EXPECT_EQ(message.key(), "k");
  EXPECT_EQ(message.value(), std::string("\x00\xff", 2));
  ASSERT_TRUE(message.has_etag());
  EXPECT_EQ(message.etag().value(), "");
  EXPECT_EQ(message.metadata().at("a"), "1");
  EXPECT_EQ(Hex(message.options().SerializeAsString()), "08011001");
}

TEST(StateConversionTest, RequiredStateArgs) {
  // The store is checked first, so it is the one reported when both arguments are empty.
  EXPECT_EQ(hasRequiredStateArgs("", "").text(), "store");
  EXPECT_EQ(hasRequiredStateArgs("", "k").text(), "store");
  EXPECT_EQ(hasRequiredStateArgs("s", "").text(), "key");
  EXPECT_FALSE(hasRequiredStateArgs("s", "k"));
}

// --- SaveState and SaveBulkState ----------------------------------------------

using SaveStateTest = clienttest::SidecarTest;

TEST_F(SaveStateTest, SendsOneItemWithDefaultOptions) {
  ASSERT_TRUE(Ok(client->SaveState(ctx, "statestore", "order_1", "82")));
  auto request = OnlyRequest<runtime::SaveStateRequest>("SaveState");
  EXPECT_EQ(request.store_name(), "statestore");
  ASSERT_EQ(request.states_size(), 1);
  const common::StateItem& item = request.states(0);
  EXPECT_EQ(item.key(), "order_1");
  EXPECT_EQ(item.value(), "82");
  EXPECT_FALSE(item.has_etag());
  EXPECT_THAT(item.metadata(), IsEmpty());
  EXPECT_EQ(Hex(item.options().SerializeAsString()), "08021002");
  EXPECT_EQ(sidecar.Get("statestore", "order_1")->value, "82");
}

struct OptionCase {
  const char* name;
  std::vector<StateOption> so;
  std::string options_hex;  // the options message on the wire
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionCase. Without it, a failing parameter is printed as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class SaveStateOptionsTest : public clienttest::SidecarTest,
                             public ::testing::WithParamInterface<OptionCase> {};

// Passing functions changes the starting point: they work on zeroed options, not on the last-write
// and strong defaults. Setting only the consistency therefore leaves the concurrency unspecified.
TEST_P(SaveStateOptionsTest, AppliesTheFunctionsToZeroedOptions) {
  ASSERT_TRUE(Ok(client->SaveState(ctx, "store", "key", "v", GetParam().so)));
  auto request = OnlyRequest<runtime::SaveStateRequest>("SaveState");
  ASSERT_EQ(request.states_size(), 1);
  EXPECT_EQ(Hex(request.states(0).options().SerializeAsString()), GetParam().options_hex);
}

// The number is captured by value because the returned function outlives this call.
StateOption Consistency(std::int64_t n) {
  return [n](StateOptions& o) { o.Consistency = StateConsistency{n}; };
}
StateOption Concurrency(std::int64_t n) {
  return [n](StateOptions& o) { o.Concurrency = StateConcurrency{n}; };
}

// The functions run in list order and the last write wins: in BothInOrder consistency is set to 1,
// then to 2, and 2 is sent. In Beyond32Bits 2^32 + 1 is sent as 1. The case names become part of
// the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Options, SaveStateOptionsTest,
    ::testing::Values(
        // Concurrency 0 is the unspecified value and is not encoded.
        OptionCase{"OnlyConsistency", {Consistency(1)}, "1001"},
        OptionCase{"BothInOrder", {Concurrency(1), Consistency(1), Consistency(2)}, "08011002"},
        OptionCase{"UndeclaredNumber", {Concurrency(7)}, "0807"},
        OptionCase{"Beyond32Bits", {Concurrency(std::int64_t{1} << 32 | 1)}, "0801"},
        OptionCase{"NoopFunction", {[](StateOptions&) {}}, ""}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(SaveStateTest, ArgumentErrorsSendNothing) {
  zorv::Error no_store = client->SaveState(ctx, "", "key", "v");
  EXPECT_EQ(no_store.text(), "nil store");
  // This error stands alone, whereas GetState and DeleteState wrap the name of the missing
  // argument as a cause.
  EXPECT_FALSE(no_store.cause());

  zorv::Error empty_function = client->SaveState(ctx, "store", "key", "v", {StateOption{}});
  ASSERT_TRUE(empty_function);
  EXPECT_EQ(empty_function.text(), "nil state option");

  // Passing no item at all is an error, but an empty list is a valid call that does reach the
  // sidecar. The next check shows that the store is examined before the items.
  EXPECT_EQ(client->SaveBulkState(ctx, "store").text(), "nil item");
  EXPECT_EQ(client->SaveBulkState(ctx, "").text(), "nil store");
  // Covers all the calls above: each one failed before a request was sent.
  EXPECT_THAT(sidecar.Calls(), IsEmpty());
}

// Saving requires only a store name. An empty key, which GetState and DeleteState refuse, goes
// through to the sidecar.
TEST_F(SaveStateTest, EmptyKeyIsSent) {
  ASSERT_TRUE(Ok(client->SaveState(ctx, "store", "", "v")));
  auto request = OnlyRequest<runtime::SaveStateRequest>("SaveState");
  ASSERT_EQ(request.states_size(), 1);
  EXPECT_EQ(request.states(0).key(), "");
}

TEST_F(SaveStateTest, EmptyListSendsOnlyTheStoreName) {
  ASSERT_TRUE(Ok(client->SaveBulkState(ctx, "store", std::vector<SetStateItem>{})));
  ASSERT_TRUE(Ok(client->SaveBulkState(ctx, "store", {})));  // empty braces: an empty list too
  auto calls = sidecar.Calls("SaveState");
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    // field 1, "store"
    EXPECT_EQ(Hex(call.As<runtime::SaveStateRequest>().SerializeAsString()), "0a0573746f7265");
  }
}

TEST_F(SaveStateTest, BulkItemsKeepTheirOrderAndRepeatedKeys) {
  sidecar.Put("store", "a", {.value = "0", .etag = "", .metadata = {}});  // the tag "" matches
  // The empty tag has to match the one stored under "a", which is why that record is put there
  // first.
  const SetStateItem first{
      .Key = "a", .Value = "1", .Etag = ETag{""}, .Metadata = {{"m", "x"}}, .Options = {}};
  const SetStateItem second{
      .Key = "b",
      .Value = "2",
      .Etag = {},
      .Metadata = {},
      .Options = StateOptions{StateConcurrencyFirstWrite, StateConsistencyEventual}};
  // Repeats the key of the first item with another value. Items are not merged by key, so the
  // request must hold three entries, with this one last.
  const SetStateItem again{.Key = "a", .Value = "3", .Etag = {}, .Metadata = {}, .Options = {}};
  ASSERT_TRUE(Ok(client->SaveBulkState(ctx, "store", first, second, again)));

  auto request = OnlyRequest<runtime::SaveStateRequest>("SaveState");
  ASSERT_EQ(request.states_size(), 3);
  EXPECT_EQ(request.states(0).key(), "a");
  ASSERT_TRUE(request.states(0).has_etag());
  EXPECT_EQ(request.states(0).etag().value(), "");
  EXPECT_EQ(request.states(0).metadata().at("m"), "x");
  // Defaults are filled in item by item: this one has no options and gets them, while the second
  // item keeps its own.
  EXPECT_EQ(Hex(request.states(0).options().SerializeAsString()), "08021002");
  EXPECT_EQ(request.states(1).key(), "b");
  EXPECT_FALSE(request.states(1).has_etag());
  EXPECT_EQ(Hex(request.states(1).options().SerializeAsString()), "08011001");
  EXPECT_EQ(request.states(2).key(), "a");
  EXPECT_EQ(request.states(2).value(), "3");
}

TEST_F(SaveStateTest, CallErrorIsWrapped) {
  sidecar.FailWith("SaveState", grpc::Status(grpc::StatusCode::ABORTED, "conflict"));
  zorv::Error err = client->SaveState(ctx, "store", "key", "v");
  EXPECT_EQ(err.text(), "error saving state: rpc error: code = Aborted desc = conflict");
  // The status stays reachable through the wrapping error, so callers can test the code instead of
  // parsing the text. The assertion guards the dereference that follows.
  ASSERT_TRUE(zorv::FindStatus(err));
  EXPECT_EQ(zorv::FindStatus(err)->code, grpc::StatusCode::ABORTED);
}

// --- GetState ------------------------------------------------------------------

using GetStateTest = clienttest::SidecarTest;

TEST_F(GetStateTest, SendsStrongConsistencyAndReturnsTheReply) {
  sidecar.Put("statestore", "order_2", {.value = "82", .etag = "7", .metadata = {{"b", "2"}}});
  auto item = client->GetState(ctx, "statestore", "order_2");
  ASSERT_TRUE(item) << item.error().text();
  EXPECT_EQ(item->Key, "order_2");
  EXPECT_EQ(item->Value, "82");
  EXPECT_EQ(item->Etag, "7");
  EXPECT_EQ(item->Metadata, (StringMap{{"b", "2"}}));

  auto request = OnlyRequest<runtime::GetStateRequest>("GetState");
  EXPECT_EQ(request.store_name(), "statestore");
  EXPECT_EQ(request.key(), "order_2");
  // The caller named no consistency, so strong is what GetState chooses by itself.
  EXPECT_EQ(request.consistency(), common::StateOptions_StateConsistency_CONSISTENCY_STRONG);
  EXPECT_THAT(request.metadata(), IsEmpty());
}

// A missing key is not an error. The result is a record with the requested key and an empty value,
// tag and metadata, so a caller cannot detect absence from the error.
TEST_F(GetStateTest, KeyThatHoldsNothingGivesAnEmptyRecordWithTheKey) {
  auto item = client->GetState(ctx, "statestore", "missing");
  ASSERT_TRUE(item) << item.error().text();
  EXPECT_EQ(item->Key, "missing");
  EXPECT_EQ(item->Value, "");
  EXPECT_EQ(item->Etag, "");
  EXPECT_THAT(item->Metadata, IsEmpty());
}

TEST_F(GetStateTest, WithConsistencySendsTheNumberAndMetadata) {
  // 2^32 + 1 is cut to its low 32 bits, so the sidecar sees 1, which is eventual.
  auto item = client->GetStateWithConsistency(ctx, "store", "key", {{"m", "x"}},
                                              StateConsistency{std::int64_t{1} << 32 | 1});
  ASSERT_TRUE(item) << item.error().text();
  auto request = OnlyRequest<runtime::GetStateRequest>("GetState");
  EXPECT_EQ(request.consistency(), common::StateOptions_StateConsistency_CONSISTENCY_EVENTUAL);
  EXPECT_EQ(request.metadata().at("m"), "x");
}

TEST_F(GetStateTest, CallErrorIsWrapped) {
  sidecar.FailWith("GetState", grpc::Status(grpc::StatusCode::NOT_FOUND, "no store"));
  auto item = client->GetState(ctx, "store", "key");
  ASSERT_FALSE(item);
  EXPECT_EQ(item.error().text(), "error getting state: rpc error: code = NotFound desc = no store");
}

// --- Values beyond gRPC's default message size of 4 MiB ------------------------

constexpr std::size_t kFiveMiB = std::size_t{5} << 20;

// Builds 5 * 2^20 = 5,242,880 bytes, above the 4,194,304 of the default limit. The pattern repeats
// every 251 bytes, a prime, so it does not line up with power-of-two block sizes, and a lost or
// swapped block would show in a comparison.
std::string LargeValue() {
  std::string value(kFiveMiB, '\0');
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i % 251);
  return value;
}

// The sidecar keeps its default receive limit here, so the refusal comes back as the call's status
// and nothing is stored.
TEST_F(SaveStateTest, TheSidecarsLimitRefusesALargerValue) {
  zorv::Error err = client->SaveState(ctx, "store", "big", LargeValue());
  EXPECT_THAT(err.text(),
              StartsWith("error saving state: rpc error: code = ResourceExhausted desc = "));
  ASSERT_TRUE(zorv::FindStatus(err));
  EXPECT_EQ(zorv::FindStatus(err)->code, grpc::StatusCode::RESOURCE_EXHAUSTED);
  EXPECT_FALSE(sidecar.Get("store", "big"));
}

// A value past what protobuf can encode in one message fails like any call,
// and the process goes on. 4 GiB of memory at the peak: the plain build only.
TEST_F(SaveStateTest, ValueLargerThanAMessageCarriesFailsBeforeAnythingIsSent) {
#ifdef ZORV_SANITIZED
  GTEST_SKIP() << "needs 4 GiB of memory";
#endif
  // 2^31 + 16 = 2,147,483,664 bytes, already 17 over the limit of 2,147,483,647 before any
  // framing. The expected text gives only the first digits of the total, since the framing adds to
  // it.
  const std::size_t size = (std::size_t{1} << 31) + 16;
  zorv::Error err = client->SaveState(ctx, "store", "big", std::string(size, 'x'));
  // The key, the store name and the framing around the value.
  EXPECT_THAT(err.text(), StartsWith("error saving state: rpc error: code = ResourceExhausted "
                                     "desc = trying to send message larger than max (214748"));
  EXPECT_THAT(err.text(), ::testing::EndsWith(" vs. 2147483647)"));
  // Has to come before the small save below, which does reach the sidecar and shows that the same
  // client still works after the failure.
  EXPECT_TRUE(sidecar.Calls().empty());
  EXPECT_TRUE(Ok(client->SaveState(ctx, "store", "small", "v")));
}

// Sets up its own sidecar instead of using the fixture, because the receive limit has to be raised
// before the sidecar starts. With 16 MiB allowed, the 5 MiB value is accepted, and reading it back
// shows that the client takes replies above the 4 MiB default too.
TEST(LargeValueTest, WhatTheSidecarAcceptedCanBeReadBack) {
  unsetenv("ZORV_API_TOKEN");
  zorv::testing::TestSidecar sidecar;
  sidecar.SetMaxReceiveMessageSize(16 << 20);
  // Start returns an error, so a false result means that it succeeded.
  ASSERT_FALSE(sidecar.Start());
  ::testing::internal::CaptureStdout();
  auto client = NewClientWithAddress(sidecar.address());
  (void)::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(client) << client.error().text();
  const auto ctx = zorv::CallContext::Background();
  const std::string value = LargeValue();

  ASSERT_TRUE(Ok((*client)->SaveState(ctx, "store", "big", value)));
  auto item = (*client)->GetState(ctx, "store", "big");
  ASSERT_TRUE(item) << item.error().text();
  EXPECT_EQ(item->Value.size(), value.size());
  // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two values of
  // 5 MiB.
  EXPECT_TRUE(item->Value == value) << "the value read back differs";
}

// --- DeleteState ---------------------------------------------------------------

using DeleteStateTest = clienttest::SidecarTest;

TEST_F(DeleteStateTest, SendsDefaultOptionsAndNoEtag) {
  // The stored record has the tag "1", yet a delete that sends no tag still removes it.
  sidecar.Put("statestore", "order_1", {.value = "82", .etag = "1", .metadata = {}});
  ASSERT_TRUE(Ok(client->DeleteState(ctx, "statestore", "order_1")));
  auto request = OnlyRequest<runtime::DeleteStateRequest>("DeleteState");
  EXPECT_EQ(request.store_name(), "statestore");
  EXPECT_EQ(request.key(), "order_1");
  EXPECT_FALSE(request.has_etag());
  EXPECT_THAT(request.metadata(), IsEmpty());
  EXPECT_EQ(Hex(request.options().SerializeAsString()), "08021002");
  EXPECT_FALSE(sidecar.Get("statestore", "order_1"));
}

TEST_F(DeleteStateTest, WithETagSendsTagOptionsAndMetadata) {
  sidecar.Put("store", "key", {.value = "v", .etag = "", .metadata = {}});
  // Passed by pointer: a pointer to an empty tag still sends a tag, and the empty value matches
  // the one stored above.
  const ETag empty_tag{""};
  const StateOptions options{StateConcurrencyFirstWrite, StateConsistencyEventual};
  ASSERT_TRUE(
      Ok(client->DeleteStateWithETag(ctx, "store", "key", &empty_tag, {{"m", "x"}}, &options)));

  auto request = OnlyRequest<runtime::DeleteStateRequest>("DeleteState");
  ASSERT_TRUE(request.has_etag());
  EXPECT_EQ(request.etag().value(), "");
  EXPECT_EQ(request.options().concurrency(),
            common::StateOptions_StateConcurrency_CONCURRENCY_FIRST_WRITE);
  EXPECT_EQ(request.options().consistency(),
            common::StateOptions_StateConsistency_CONSISTENCY_EVENTUAL);
  EXPECT_EQ(request.metadata().at("m"), "x");
}

TEST_F(DeleteStateTest, CallErrorIsWrapped) {
  sidecar.FailWith("DeleteState", grpc::Status(grpc::StatusCode::ABORTED, "etag mismatch"));
  EXPECT_EQ(client->DeleteState(ctx, "store", "key").text(),
            "error deleting state: rpc error: code = Aborted desc = etag mismatch");
}

// --- Required arguments of GetState and DeleteState ------------------------------

struct MissingArgCase {
  const char* name;
  std::string store;
  std::string key;
  // The argument expected to be reported, which is also the whole text of the inner error.
  std::string cause;
};

void PrintTo(const MissingArgCase& c, std::ostream* os) { *os << c.name; }

class MissingArgumentsTest : public clienttest::SidecarTest,
                             public ::testing::WithParamInterface<MissingArgCase> {
 protected:
  // Checks the outer text and the wrapped cause: for an empty key they are "missing required
  // arguments: key" and "key". A failed ASSERT leaves only this helper, so the calling test goes
  // on to its next check.
  void ExpectMissing(const zorv::Error& err) const {
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), "missing required arguments: " + GetParam().cause);
    EXPECT_EQ(err.cause().text(), GetParam().cause);
  }
};

TEST_P(MissingArgumentsTest, FailBeforeAnythingIsSent) {
  const auto& [name, store, key, cause] = GetParam();
  auto get = client->GetState(ctx, store, key);
  ASSERT_FALSE(get);
  ExpectMissing(get.error());
  auto get_with = client->GetStateWithConsistency(ctx, store, key, {}, StateConsistencyStrong);
  ASSERT_FALSE(get_with);
  ExpectMissing(get_with.error());
  ExpectMissing(client->DeleteState(ctx, store, key));
  ExpectMissing(client->DeleteStateWithETag(ctx, store, key, nullptr, {}, nullptr));
  // Checked once at the end, so it holds for all four calls above.
  EXPECT_THAT(sidecar.Calls(), IsEmpty());
}

// With both arguments empty only "store" is expected, since the check stops at the first one
// missing.
INSTANTIATE_TEST_SUITE_P(Arguments, MissingArgumentsTest,
                         ::testing::Values(MissingArgCase{"Both", "", "", "store"},
                                           MissingArgCase{"Store", "", "key", "store"},
                                           MissingArgCase{"Key", "store", "", "key"}),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
