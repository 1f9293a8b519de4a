// GetBulkState: argument checks, the request it sends, and how it turns the
// reply's entries into records.

#include <gmock/gmock.h>
#include <grpcpp/support/status.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/client/client_fixture.h"

#include <zorv/client/client.h>
#include <zorv/platform/client_conn.h>

namespace {

using clienttest::Hex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace zorv::client;
namespace runtime = zorv::proto::runtime::v1;

using GetBulkStateTest = clienttest::SidecarTest;

// Tests how the client reads many keys at once, from argument checks through the request to the
// records it returns. The first group talks to a test sidecar and inspects what was sent or what a
// filled store gives back. The second group puts a fake connection under the client, so replies
// can hold entries in any order, number or state. Results are in reply order, and an entry's own
// error does not fail the call.
TEST_F(GetBulkStateTest, ArgumentChecksInOrderSendNothing) {
  struct Case {
    std::string storeName;
    std::vector<std::string> keys;
    std::string text;
  };
  // With both arguments missing the store is reported, so it is checked before the keys.
  const std::vector<Case> cases = {
      {"", {}, "nil store"},
      {"", {"a"}, "nil store"},
      {"store", {}, "keys required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("store '" + c.storeName + "', " + std::to_string(c.keys.size()) + " keys");
    auto items = client->GetBulkState(ctx, c.storeName, c.keys, {}, 0);
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error().text(), c.text);
    // Unlike the bulk deletions, which wrap a cause, these argument errors stand alone.
    EXPECT_FALSE(items.error().cause()) << "a plain error";
  }
  EXPECT_THAT(sidecar.Calls(), IsEmpty());
}

// Zero parallelism and empty metadata leave no bytes: 0a 01 73 is the store, then 12 01 61 and 12
// 01 62 are the keys.
TEST_F(GetBulkStateTest, NoParallelismAndNoMetadataSendOnlyStoreAndKeys) {
  ASSERT_TRUE(client->GetBulkState(ctx, "s", {"a", "b"}, {}, 0));
  auto request = OnlyRequest<runtime::GetBulkStateRequest>("GetBulkState");
  EXPECT_EQ(Hex(request.SerializeAsString()), "0a0173120161120162");
}

// An empty key, a repeated key and a negative parallelism are not rejected or corrected here, in
// contrast to DeleteBulkState, which refuses an empty key.
TEST_F(GetBulkStateTest, PassesKeysMetadataAndParallelismThroughUnchanged) {
  ASSERT_TRUE(client->GetBulkState(ctx, "s", {"b", "", "b"}, {{"m", "1"}}, -1));
  auto request = OnlyRequest<runtime::GetBulkStateRequest>("GetBulkState");
  EXPECT_EQ(request.store_name(), "s");
  EXPECT_THAT(request.keys(), ElementsAre("b", "", "b"));
  EXPECT_EQ(request.parallelism(), -1);
  ASSERT_EQ(request.metadata().size(), 1u);
  EXPECT_EQ(request.metadata().at("m"), "1");
}

// The keys are requested in an order that is neither sorted nor the order of insertion, so the
// positions below show that the request's order is kept through the sidecar.
TEST_F(GetBulkStateTest, ReturnsWhatTheStoreHoldsWithEntryErrorsAndSucceeds) {
  sidecar.Put("s", "a", {.value = "va", .etag = "7", .metadata = {{"ma", "1"}}});
  sidecar.Put("s", "b", {.value = "vb", .etag = "8", .metadata = {}});
  // Entry "b" keeps its value and etag next to the error, and all three must reach the caller.
  sidecar.SetBulkStateItemError("b", "b is unavailable");

  auto items = client->GetBulkState(ctx, "s", {"b", "missing", "a"}, {}, 0);
  ASSERT_TRUE(items) << items.error().text();
  ASSERT_EQ(items->size(), 3u);
  const BulkStateItem& b = (*items)[0];
  EXPECT_EQ(b.Key, "b");
  EXPECT_EQ(b.Value, "vb");
  EXPECT_EQ(b.Etag, "8");
  EXPECT_EQ(b.Error, "b is unavailable");
  // A key the store does not hold still gets a record, with an empty value and no error.
  const BulkStateItem& missing = (*items)[1];
  EXPECT_EQ(missing.Key, "missing");
  EXPECT_EQ(missing.Value, "");
  EXPECT_EQ(missing.Error, "");
  const BulkStateItem& a = (*items)[2];
  EXPECT_EQ(a.Key, "a");
  EXPECT_EQ(a.Value, "va");
  EXPECT_EQ(a.Etag, "7");
  EXPECT_EQ(a.Metadata, (StringMap{{"ma", "1"}}));
  EXPECT_EQ(a.Error, "");
}

// Here the call's error is wrapped with a message of its own, while a failed bulk deletion returns
// it as is.
TEST_F(GetBulkStateTest, FailedCallIsWrappedAndGivesNoItems) {
  sidecar.FailWith("GetBulkState", grpc::Status(grpc::StatusCode::UNAVAILABLE, "store down"));
  auto items = client->GetBulkState(ctx, "s", {"a"}, {}, 0);
  ASSERT_FALSE(items);
  EXPECT_EQ(items.error().text(),
            "error getting state: rpc error: code = Unavailable desc = store down");
  EXPECT_EQ(items.error().message(), "error getting state");
}

// --- Replies the sidecar would not give, through a fake connection ----------

// Answers every call by swapping `reply` into the caller's reply message, so
// that the bytes the test put there are the ones the client receives.
class CannedReplyConn final : public zorv::ClientConnInterface {
 public:
  // Ignores the method name and the request and reports success. The cast to a reference throws
  // std::bad_cast if another kind of reply is expected, so this connection suits GetBulkState
  // alone.
  zorv::Error Invoke(const zorv::CallContext&, const std::string&,
                     const google::protobuf::MessageLite&, google::protobuf::MessageLite& out,
                     const zorv::CallOptions&) override {
    // Swapping hands over the buffers without copying, which the test on buffer addresses depends
    // on. Afterwards `reply` holds whatever the caller's message held.
    dynamic_cast<runtime::GetBulkStateResponse&>(out).Swap(&reply);
    return {};
  }

  // Must be filled before each call, since a call swaps its content away.
  runtime::GetBulkStateResponse reply;
};

// Keeps the connection and the client side by side, so a test can write the next reply while the
// client uses the same connection object.
class GetBulkStateReplyTest : public ::testing::Test {
 protected:
  // The etag is derived from the key, "e-a" for "a", so a record that mixed up two entries would
  // be noticed.
  void AddEntry(const std::string& key, const std::string& data, const std::string& error = "") {
    runtime::BulkStateItem* entry = conn->reply.add_items();
    entry->set_key(key);
    entry->set_data(data);
    entry->set_etag("e-" + key);
    entry->set_error(error);
  }

  // Reduces the records to their keys, for comparing order and number in one expectation.
  std::vector<std::string> Keys(const std::vector<BulkStateItem>& items) {
    std::vector<std::string> keys;
    for (const BulkStateItem& item : items) keys.push_back(item.Key);
    return keys;
  }

  // Declared before `client`, because members are initialized in declaration order and the
  // client's initializer uses it.
  std::shared_ptr<CannedReplyConn> conn = std::make_shared<CannedReplyConn>();
  GRPCClient client{nullptr, runtime::NewZorvClient(conn), ""};
  const zorv::CallContext ctx = zorv::CallContext::Background();
};

// The requested keys must not influence the result: nothing is sorted back, filled in, dropped or
// deduplicated. For one key "a" and a reply of a, x, a, y, four records come back.
TEST_F(GetBulkStateReplyTest, EntriesComeBackInReplyOrderWhateverTheKeys) {
  struct Case {
    std::string name;
    std::vector<std::string> keys;
    std::vector<std::string> reply_keys;
  };
  const std::vector<Case> cases = {
      {"no entries", {"a", "b"}, {}},
      {"other order", {"a", "b", "c"}, {"c", "a", "b"}},
      {"fewer entries", {"a", "b", "c"}, {"b"}},
      {"more entries", {"a"}, {"a", "x", "a", "y"}},
      {"unrequested keys", {"a"}, {"p", "q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After a call `reply` holds the swapped-in message, so it is cleared before the next case
    // adds its entries.
    conn->reply.Clear();
    for (const std::string& key : c.reply_keys) AddEntry(key, "v-" + key);
    auto items = client.GetBulkState(ctx, "s", c.keys, {}, 0);
    ASSERT_TRUE(items) << items.error().text();
    EXPECT_EQ(Keys(*items), c.reply_keys);
    // Value and etag are rebuilt from the record's own key, which shows that the fields of one
    // entry stay together.
    for (const BulkStateItem& item : *items) {
      EXPECT_EQ(item.Value, "v-" + item.Key);
      EXPECT_EQ(item.Etag, "e-" + item.Key);
    }
  }
}

// Failed entries surround a good one, so an early stop at the first error or a lost later error
// would both be seen.
TEST_F(GetBulkStateReplyTest, EntryErrorsArePassedOnWithoutFailing) {
  AddEntry("a", "", "not found");
  AddEntry("b", "vb");
  AddEntry("c", "", "timeout");
  auto items = client.GetBulkState(ctx, "s", {"a", "b", "c"}, {}, 0);
  ASSERT_TRUE(items) << items.error().text();
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].Error, "not found");
  EXPECT_EQ((*items)[1].Error, "");
  EXPECT_EQ((*items)[1].Value, "vb");
  EXPECT_EQ((*items)[2].Error, "timeout");
}

// Proves by address that strings are moved from the reply into the records. A copy would have
// equal content but another buffer, so the content checks alone could not tell.
TEST_F(GetBulkStateReplyTest, RecordsTakeOverTheReplysBytesAndMetadata) {
  // Long enough to live on the heap, so that a copy would show as a new buffer.
  const std::string value(64, 'v');
  const std::string meta_value(64, 'm');
  runtime::BulkStateItem* entry = conn->reply.add_items();
  entry->set_key("k");
  entry->set_data(value);
  (*entry->mutable_metadata())["m"] = meta_value;
  // The addresses are taken before the call, while the entry is still in `reply`; the call then
  // swaps it out.
  const void* value_bytes = entry->data().data();
  const void* meta_bytes = entry->metadata().at("m").data();

  auto items = client.GetBulkState(ctx, "s", {"k"}, {}, 0);
  ASSERT_TRUE(items) << items.error().text();
  // front() below needs at least one record.
  ASSERT_EQ(items->size(), 1u);
  const BulkStateItem& item = items->front();
  EXPECT_EQ(item.Value, value);
  EXPECT_EQ(item.Metadata.at("m"), meta_value);
  // Cast to void pointers so that a failure prints addresses, not the characters behind them.
  EXPECT_EQ(static_cast<const void*>(item.Value.data()), value_bytes);
  EXPECT_EQ(static_cast<const void*>(item.Metadata.at("m").data()), meta_bytes);
}

}  // namespace
