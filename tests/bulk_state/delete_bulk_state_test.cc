// DeleteBulkState and DeleteBulkStateItems: argument checks, the entries they
// send, and the call's error returned as it is.

#include <gmock/gmock.h>
#include <grpcpp/support/status.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/client_fixture.h"

#include <zorv/client/client.h>

namespace {

using clienttest::Hex;
using clienttest::Ok;
using ::testing::IsEmpty;
using namespace zorv::client;
namespace runtime = zorv::proto::runtime::v1;

using DeleteBulkStateTest = clienttest::SidecarTest;

// Exercises both bulk deletions of the client against a test sidecar. Calls that must behave alike
// are packed as named closures, so one loop can run the key form and the item form through the
// same expectations. Other tests send a request, fetch it back from the sidecar and compare its
// entries as hex. Together they show that an empty list wins over argument checks, that a bad
// argument stops the whole request, and that call errors come back unwrapped.
DeleteStateItem Item(std::string key, std::string value = {}, std::optional<ETag> etag = {},
                     StringMap metadata = {}, std::optional<StateOptions> options = {}) {
  // An absent Etag or Options stays an empty optional, which differs from a present but empty one:
  // ETag{""} is sent as 1a 00, and StateOptions{} as 2a 00 in place of the defaults.
  return {.Key = std::move(key),
          .Value = std::move(value),
          .Etag = std::move(etag),
          .Metadata = std::move(metadata),
          .Options = options};
}

// One call of either deletion on a client.
struct Deletion {
  // Used in failure traces to tell which call of a loop went wrong.
  std::string name;
  // Takes the client and context as arguments, so a Deletion can be built before it is known which
  // client runs it.
  std::function<zorv::Error(Client&, const zorv::CallContext&)> call;
};

// The closure captures copies of its arguments, because it is called after this function has
// returned.
Deletion ByKeys(std::string storeName, std::vector<std::string> keys) {
  return {"DeleteBulkState('" + storeName + "', " + std::to_string(keys.size()) + " keys)",
          [=](Client& c, const zorv::CallContext& ctx) {
            return c.DeleteBulkState(ctx, storeName, keys);
          }};
}

// Builds the items up front from the same kind of key list, so that a case can be written
// identically for both forms. The value "v" is there just to be ignored.
Deletion ByItems(std::string storeName, std::vector<std::string> keys) {
  std::vector<DeleteStateItem> items;
  for (const std::string& key : keys) items.push_back(Item(key, "v"));
  return {"DeleteBulkStateItems('" + storeName + "', " + std::to_string(keys.size()) + " items)",
          [=](Client& c, const zorv::CallContext& ctx) {
            return c.DeleteBulkStateItems(ctx, storeName, items);
          }};
}

// The empty-list check has to come first: with no store name and no keys the call still succeeds
// instead of reporting the store.
TEST_F(DeleteBulkStateTest, EmptyListsSucceedWithoutSendingEvenWithNoStore) {
  for (const Deletion& d : {ByKeys("", {}), ByKeys("s", {}), ByItems("", {}), ByItems("s", {})}) {
    SCOPED_TRACE(d.name);
    EXPECT_TRUE(Ok(d.call(*client, ctx)));
  }
  // Checked once after the loop, so a request sent by any of the four calls would show up here.
  EXPECT_THAT(sidecar.Calls(), IsEmpty());
}

TEST_F(DeleteBulkStateTest, MissingStoreOrKeyIsWrappedAndSendsNothing) {
  struct Case {
    Deletion deletion;
    std::string cause;
  };
  // The case with neither store nor key expects "store", which fixes the order of the checks. In
  // {"a", ""} a valid key comes first, and still nothing may be sent for it.
  const std::vector<Case> cases = {
      {ByKeys("s", {"a", ""}), "key"}, {ByKeys("", {"a"}), "store"},
      {ByKeys("", {""}), "store"},     {ByItems("s", {"a", ""}), "key"},
      {ByItems("", {"a"}), "store"},   {ByItems("s", {"", "a"}), "key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deletion.name);
    zorv::Error err = c.deletion.call(*client, ctx);
    // The message and cause are read below, so the test stops if there is no error.
    ASSERT_TRUE(err);
    // The full text is the message, a colon and the cause, for example "missing required
    // arguments: key"; the next two lines check the parts separately.
    EXPECT_EQ(err.text(), "missing required arguments: " + c.cause);
    EXPECT_EQ(err.message(), "missing required arguments");
    EXPECT_EQ(err.cause().text(), c.cause);
  }
  EXPECT_THAT(sidecar.Calls(), IsEmpty());
}

// The repeated "a" must appear twice, since keys are neither merged nor reordered.
TEST_F(DeleteBulkStateTest, KeysAreSentWithDefaultOptionsAndNothingElse) {
  ASSERT_TRUE(Ok(client->DeleteBulkState(ctx, "s", {"a", "b", "a"})));
  auto request = OnlyRequest<runtime::DeleteBulkStateRequest>("DeleteBulkState");
  EXPECT_EQ(request.store_name(), "s");
  ASSERT_EQ(request.states_size(), 3);
  // 0a 01 61 is key "a", and 2a 04 08 02 10 02 holds the options, last-write and strong. Nothing
  // else may appear in the entry.
  EXPECT_EQ(Hex(request.states(0).SerializeAsString()), "0a01612a0408021002");
  EXPECT_EQ(Hex(request.states(1).SerializeAsString()), "0a01622a0408021002");
  EXPECT_EQ(Hex(request.states(2).SerializeAsString()), "0a01612a0408021002");
}

// Item fields are compared through whole encoded entries, so an unexpected extra field fails the
// test as well. For example, tag "t" adds 1a 03 0a 01 74 between key and options, while the value
// "x" adds nothing.
TEST_F(DeleteBulkStateTest, ItemsCarryTheirTagsMetadataAndOptionsButNeverAValue) {
  struct Case {
    std::string name;
    DeleteStateItem item;
    std::string entry_hex;
  };
  const std::vector<Case> cases = {
      {"value only", Item("a", "dropped"), "0a01612a0408021002"},
      {"first-write, eventual",
       Item("a", {}, {}, {}, StateOptions{StateConcurrencyFirstWrite, StateConsistencyEventual}),
       "0a01612a0408011001"},
      {"undefined options", Item("a", {}, {}, {}, StateOptions{}), "0a01612a00"},
      {"empty tag", Item("a", {}, ETag{""}), "0a01611a002a0408021002"},
      {"tag t and a value", Item("a", "x", ETag{"t"}), "0a01611a030a01742a0408021002"},
      {"metadata", Item("a", {}, {}, {{"m", "1"}}), "0a016122060a016d1201312a0408021002"},
  };
  // The cases travel in a single request, and entry i of that request is matched with case i.
  std::vector<DeleteStateItem> items;
  for (const Case& c : cases) items.push_back(c.item);

  // The sidecar refuses the tags, as it holds no such entry; only the request matters here.
  (void)client->DeleteBulkStateItems(ctx, "s", items);
  auto request = OnlyRequest<runtime::DeleteBulkStateRequest>("DeleteBulkState");
  // Guards the indexing into `cases` below against a request with extra entries.
  ASSERT_EQ(request.states_size(), static_cast<int>(cases.size()));
  for (int i = 0; i < request.states_size(); ++i) {
    const Case& c = cases[static_cast<std::size_t>(i)];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(request.states(i).SerializeAsString()), c.entry_hex);
  }
}

TEST_F(DeleteBulkStateTest, FailedCallReturnsTheCallsErrorUnchanged) {
  // Stays in force for both iterations; the two forms go out as the same DeleteBulkState call.
  sidecar.FailWith("DeleteBulkState", grpc::Status(grpc::StatusCode::ABORTED, "etag mismatch"));
  for (const Deletion& d : {ByKeys("s", {"a"}), ByItems("s", {"a"})}) {
    SCOPED_TRACE(d.name);
    zorv::Error err = d.call(*client, ctx);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), "rpc error: code = Aborted desc = etag mismatch");
    // Also needed before the dereference on the next line.
    ASSERT_TRUE(err.status()) << "the status error itself, not a wrapper";
    EXPECT_EQ(err.status()->code, grpc::StatusCode::ABORTED);
  }
}

}  // namespace
