// ExecuteStateTransaction: argument checks, the steps it sends, and the
// store that a transaction and a bulk deletion leave behind.

#include <gmock/gmock.h>
#include <grpcpp/support/status.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/client_fixture.h"

#include <zorv/client/client.h>

namespace {

using clienttest::Hex;
using clienttest::Ok;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace zorv::client;
namespace runtime = zorv::proto::runtime::v1;

using TransactionTest = clienttest::SidecarTest;

// Fills in the kind, key and value alone. The etag, metadata and options stay empty, so a test
// that looks at the sent request sees what the client itself adds for them.
StateOperation Step(OperationType type, std::string key, std::string value = "") {
  return {.Type = type,
          .Item = {.Key = std::move(key),
                   .Value = std::move(value),
                   .Etag = {},
                   .Metadata = {},
                   .Options = {}}};
}

// The stored values of `store` by key.
std::map<std::string, std::string> Values(const zorv::testing::TestSidecar& sidecar,
                                          const std::string& store) {
  // Being sorted by key, the map compares equal whatever order the store lists its entries in.
  // Etags and metadata are dropped, so tests need not know which tags the sidecar hands out.
  std::map<std::string, std::string> values;
  for (const auto& [key, state] : sidecar.Store(store)) values.emplace(key, state.value);
  return values;
}

// With both the store name and the steps empty, the error is about the name, so that check comes
// first. Given a name but no steps, the call succeeds without sending anything, even when metadata
// is passed. The final check on the recorded calls covers all three attempts.
TEST_F(TransactionTest, StoreNameIsCheckedBeforeTheSteps) {
  const std::vector<StateOperation> one = {Step(StateOperationTypeUpsert, "a", "1")};

  zorv::Error err = client->ExecuteStateTransaction(ctx, "", {}, {});
  EXPECT_EQ(err.text(), "nil storeName");
  // No cause means that the error was made by the argument check and does not wrap a status from a
  // call.
  EXPECT_FALSE(err.cause()) << "a plain error";
  EXPECT_EQ(client->ExecuteStateTransaction(ctx, "", {}, one).text(), "nil storeName");
  EXPECT_TRUE(Ok(client->ExecuteStateTransaction(ctx, "s", {{"m", "1"}}, {})));
  EXPECT_THAT(sidecar.Calls(), IsEmpty());
}

TEST_F(TransactionTest, StepKindsAreSentAsText) {
  struct Case {
    std::int64_t type;
    std::string text;
  };
  // Only 1 and 2 have a text of their own. The values 0, 3 and -1 cover the undefined kind and
  // both sides of the known range, and all of them become "undefined" instead of failing in the
  // client.
  const std::vector<Case> cases = {
      {0, "undefined"}, {1, "upsert"}, {2, "delete"}, {3, "undefined"}, {-1, "undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.type));
    // OnlyRequest expects exactly one recorded call, so the previous case's call has to go first.
    sidecar.ClearCalls();
    // The test sidecar refuses kinds other than upsert and delete; the step is
    // sent all the same.
    (void)client->ExecuteStateTransaction(ctx, "s", {}, {Step(OperationType{c.type}, "k", "v")});
    auto request = OnlyRequest<runtime::ExecuteStateTransactionRequest>("ExecuteStateTransaction");
    // Must stop the test on a mismatch, because operations(0) below needs an element to exist.
    ASSERT_EQ(request.operations_size(), 1);
    EXPECT_EQ(request.operations(0).operationtype(), c.text);
    EXPECT_EQ(request.operations(0).request().key(), "k");
  }
}

// The same key is written and then deleted, so a client that reordered or merged steps would show
// up both in the request and in the store.
TEST_F(TransactionTest, RequestCarriesStoreMetadataAndStepsInOrder) {
  ASSERT_TRUE(Ok(client->ExecuteStateTransaction(
      ctx, "s", {{"m", "1"}},
      {Step(StateOperationTypeUpsert, "k", "v"), Step(StateOperationTypeDelete, "k"),
       Step(StateOperationTypeUpsert, "", "empty key")})));
  auto request = OnlyRequest<runtime::ExecuteStateTransactionRequest>("ExecuteStateTransaction");
  EXPECT_EQ(request.storename(), "s");
  ASSERT_EQ(request.metadata().size(), 1u);
  EXPECT_EQ(request.metadata().at("m"), "1");
  ASSERT_EQ(request.operations_size(), 3);
  EXPECT_EQ(request.operations(0).operationtype(), "upsert");
  EXPECT_EQ(request.operations(0).request().key(), "k");
  EXPECT_EQ(request.operations(0).request().value(), "v");
  EXPECT_EQ(request.operations(1).operationtype(), "delete");
  EXPECT_EQ(request.operations(1).request().key(), "k");
  EXPECT_EQ(request.operations(2).request().key(), "");
  // Step by step: k is set to v, k is deleted, then the empty key is set. Only the empty key
  // remains, which also shows that it is sent as a key like any other.
  EXPECT_EQ(Values(sidecar, "s"), (std::map<std::string, std::string>{{"", "empty key"}}));
}

TEST_F(TransactionTest, DeleteStepCarriesEverythingOfItsItem) {
  // The stored entry has the etag that the delete step carries, so the tag matches and the
  // deletion can go through.
  sidecar.Put("s", "k", {.value = "old", .etag = "5", .metadata = {}});
  StateOperation del{
      .Type = StateOperationTypeDelete,
      .Item = {.Key = "k",
               .Value = "v",
               .Etag = ETag{"5"},
               .Metadata = {{"m", "1"}},
               .Options = StateOptions{StateConcurrencyFirstWrite, StateConsistencyEventual}}};
  ASSERT_TRUE(Ok(client->ExecuteStateTransaction(ctx, "s", {}, {del})));
  auto request = OnlyRequest<runtime::ExecuteStateTransactionRequest>("ExecuteStateTransaction");
  // Comparing the serialized item checks all its fields at once, including a value that a deletion
  // has no use for.
  ASSERT_EQ(request.operations_size(), 1);
  // key k, value v, etag 5, metadata m=1, options first-write and eventual
  EXPECT_EQ(Hex(request.operations(0).request().SerializeAsString()),
            "0a016b1201761a030a013522060a016d1201312a0408011001");
  EXPECT_THAT(sidecar.Store("s"), IsEmpty());
}

TEST_F(TransactionTest, StepsWithoutOptionsGetTheDefaultsAndNoTag) {
  ASSERT_TRUE(Ok(
      client->ExecuteStateTransaction(ctx, "s", {}, {Step(StateOperationTypeUpsert, "k", "v")})));
  auto request = OnlyRequest<runtime::ExecuteStateTransactionRequest>("ExecuteStateTransaction");
  ASSERT_EQ(request.operations_size(), 1);
  // The whole item is compared as bytes because a field-by-field check could miss an etag that is
  // present but empty. Such a submessage would still add bytes here.
  EXPECT_EQ(Hex(request.operations(0).request().SerializeAsString()), "0a016b1201762a0408021002");
}

TEST_F(TransactionTest, FailedCallIsWrapped) {
  // The sidecar answers with a status of its own, so the text after the prefix can be checked in
  // full.
  sidecar.FailWith("ExecuteStateTransaction",
                   grpc::Status(grpc::StatusCode::ABORTED, "transaction aborted"));
  zorv::Error err =
      client->ExecuteStateTransaction(ctx, "s", {}, {Step(StateOperationTypeUpsert, "k", "v")});
  EXPECT_EQ(err.text(),
            "error executing state transaction: rpc error: code = Aborted desc = transaction "
            "aborted");
  // message() gives only the outer layer, while text() appends the cause after a colon.
  EXPECT_EQ(err.message(), "error executing state transaction");
}

TEST_F(TransactionTest, UndefinedStepIsRefusedByTheSidecarAndNothingIsApplied) {
  // The valid upsert of "a" comes before the refused step. Finding the store empty afterwards
  // shows that the earlier step was not kept either.
  zorv::Error err = client->ExecuteStateTransaction(
      ctx, "s", {},
      {Step(StateOperationTypeUpsert, "a", "1"), Step(StateOperationTypeUndefined, "b")});
  EXPECT_THAT(err.text(), StartsWith("error executing state transaction: rpc error: code = "
                                     "InvalidArgument desc = "));
  EXPECT_THAT(sidecar.Store("s"), IsEmpty());
}

// --- End to end against the test sidecar -------------------------------------

TEST_F(TransactionTest, StoreHoldsExactlyWhatTheStepsAndTheBulkDeletionLeave) {
  // Neither the transaction nor the deletions name this key, so it must come through all of them
  // unchanged.
  sidecar.Put("s", "kept", {.value = "0", .etag = "1", .metadata = {}});
  // Later steps win over earlier ones on the same key: a goes 1, deleted, 4, and e goes 5, 6.
  // Deleting d, which was never stored, does not fail the transaction.
  ASSERT_TRUE(Ok(client->ExecuteStateTransaction(
      ctx, "s", {},
      {Step(StateOperationTypeUpsert, "a", "1"), Step(StateOperationTypeUpsert, "b", "2"),
       Step(StateOperationTypeDelete, "a"), Step(StateOperationTypeUpsert, "c", "3"),
       Step(StateOperationTypeDelete, "d"), Step(StateOperationTypeUpsert, "a", "4"),
       Step(StateOperationTypeUpsert, "e", "5"), Step(StateOperationTypeUpsert, "e", "6")})));
  EXPECT_EQ(Values(sidecar, "s"),
            (std::map<std::string, std::string>{
                {"a", "4"}, {"b", "2"}, {"c", "3"}, {"e", "6"}, {"kept", "0"}}));

  // A key that is not in the store does not make the bulk deletion fail, and the keys beside it
  // are still removed.
  ASSERT_TRUE(Ok(client->DeleteBulkState(ctx, "s", {"a", "c", "missing"})));
  EXPECT_EQ(Values(sidecar, "s"),
            (std::map<std::string, std::string>{{"b", "2"}, {"e", "6"}, {"kept", "0"}}));

  // The etag is read back from the store rather than written as a literal, since the sidecar chose
  // it when the transaction stored e.
  auto tagged = sidecar.Get("s", "e");
  ASSERT_TRUE(tagged);
  ASSERT_TRUE(Ok(client->DeleteBulkStateItems(
      ctx, "s",
      {{.Key = "e", .Value = {}, .Etag = ETag{tagged->etag}, .Metadata = {}, .Options = {}}})));
  EXPECT_EQ(Values(sidecar, "s"), (std::map<std::string, std::string>{{"b", "2"}, {"kept", "0"}}));

  // The keys are asked for as "kept", "b", not in sorted order, and the values are expected in
  // that same order: 0, then 2.
  auto items = client->GetBulkState(ctx, "s", {"kept", "b"}, {}, 0);
  ASSERT_TRUE(items) << items.error().text();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].Value, "0");
  EXPECT_EQ((*items)[1].Value, "2");
}

using BulkStateTokenTest = clienttest::SidecarTest;

TEST_F(BulkStateTokenTest, EveryCallCarriesTheApiToken) {
  // The fixture unsets ZORV_API_TOKEN before it makes the client, so the token seen below can only
  // come from here.
  client->WithAuthToken("tok");
  (void)client->GetBulkState(ctx, "s", {"a"}, {}, 0);
  (void)client->DeleteBulkState(ctx, "s", {"a"});
  (void)client->DeleteBulkStateItems(
      ctx, "s", {{.Key = "a", .Value = {}, .Etag = {}, .Metadata = {}, .Options = {}}});
  (void)client->ExecuteStateTransaction(ctx, "s", {}, {Step(StateOperationTypeUpsert, "a", "1")});
  // The results of the four calls are ignored because only the metadata matters. The count makes
  // sure that each call reached the sidecar, as the loop would pass on an empty list.
  auto calls = sidecar.Calls();
  ASSERT_EQ(calls.size(), 4u);
  for (const auto& call : calls) {
    SCOPED_TRACE(call.method);
    EXPECT_EQ(call.Metadata("zorv-api-token"), "tok");
  }
}

}  // namespace
