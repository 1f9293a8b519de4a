#include "tests/sidecar/test_sidecar.h"

#include <gmock/gmock.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <zorv/proto/runtime/v1/zorv.grpc.pb.h>

namespace zorv::testing {
namespace {

namespace v1 = zorv::proto::runtime::v1;
namespace common = zorv::proto::common::v1;
using google::protobuf::Empty;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

class TestSidecarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An Error is true when something failed. The server must be up before the stub is made,
    // because address() needs the port it picked.
    ASSERT_FALSE(sidecar_.Start());
    stub_ = v1::Zorv::NewStub(
        grpc::CreateChannel(sidecar_.address(), grpc::InsecureChannelCredentials()));
  }

  grpc::Status Save(const std::string& key, const std::string& value,
                    std::optional<std::string> etag = std::nullopt) {
    v1::SaveStateRequest in;
    in.set_store_name("store");
    AddItem(*in.add_states(), key, value, etag);
    return Call(&v1::Zorv::Stub::SaveState, in).first;
  }

  static void AddItem(common::StateItem& item, const std::string& key, const std::string& value,
                      std::optional<std::string> etag = std::nullopt) {
    item.set_key(key);
    item.set_value(value);
    // Left unset, the field means an unconditional write; setting it to an empty string would be a
    // condition.
    if (etag) item.mutable_etag()->set_value(*etag);
  }

  v1::GetStateResponse Get(const std::string& key) {
    v1::GetStateRequest in;
    in.set_store_name("store");
    in.set_key(key);
    auto [status, out] = Call(&v1::Zorv::Stub::GetState, in);
    // An EXPECT, because ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(status.ok()) << status.error_message();
    return out;
  }

  grpc::Status Delete(const std::string& key, std::optional<std::string> etag = std::nullopt) {
    v1::DeleteStateRequest in;
    in.set_store_name("store");
    in.set_key(key);
    if (etag) in.mutable_etag()->set_value(*etag);
    return Call(&v1::Zorv::Stub::DeleteState, in).first;
  }

  // One unary call of `method`, with `prepare` adjusting its context.
  template <typename Request, typename Reply>
  std::pair<grpc::Status, Reply> Call(
      grpc::Status (v1::Zorv::Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
      const Request& in, const std::function<void(grpc::ClientContext&)>& prepare = {}) {
    grpc::ClientContext ctx;
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
    // Runs after the default deadline is set, so a test can replace it with a shorter one.
    if (prepare) prepare(ctx);
    Reply out;
    grpc::Status status = (stub_.get()->*method)(&ctx, in, &out);
    return {status, out};
  }

  // Declared before stub_, so the client is destroyed first and the server last.
  TestSidecar sidecar_;
  std::unique_ptr<v1::Zorv::Stub> stub_;
};

TEST_F(TestSidecarTest, SaveGetDeleteFollowEntityTags) {
  ASSERT_TRUE(Save("k", "v1").ok());
  v1::GetStateResponse first = Get("k");
  EXPECT_EQ(first.data(), "v1");
  ASSERT_FALSE(first.etag().empty());

  // The current tag lets the write through, and the write then gives the entry a new tag.
  ASSERT_TRUE(Save("k", "v2", first.etag()).ok());
  v1::GetStateResponse second = Get("k");
  EXPECT_EQ(second.data(), "v2");
  EXPECT_NE(second.etag(), first.etag());

  // The first tag went stale with the second save, so this delete must leave the entry in place.
  EXPECT_EQ(Delete("k", first.etag()).error_code(), grpc::StatusCode::ABORTED);
  EXPECT_TRUE(sidecar_.Get("store", "k").has_value());
  EXPECT_TRUE(Delete("k", second.etag()).ok());
  EXPECT_FALSE(sidecar_.Get("store", "k").has_value());

  v1::GetStateResponse missing = Get("k");
  // Zero bytes means that no field is set, so data, etag and metadata are covered in one check.
  EXPECT_EQ(missing.ByteSizeLong(), 0u);
}

TEST_F(TestSidecarTest, EtagMismatchAbortsTheWholeSave) {
  sidecar_.Put("store", "held", StoredState{.value = "old", .etag = "7", .metadata = {}});
  v1::SaveStateRequest in;
  in.set_store_name("store");
  // Has no condition and comes first, so it succeeds on its own; its absence afterwards shows that
  // the later mismatch, "6" against "7", undid it.
  AddItem(*in.add_states(), "fresh", "new");
  AddItem(*in.add_states(), "held", "new", "6");

  EXPECT_EQ(Call(&v1::Zorv::Stub::SaveState, in).first.error_code(), grpc::StatusCode::ABORTED);
  EXPECT_THAT(sidecar_.Store("store"),
              ElementsAre(Pair("held", Field(&StoredState::value, "old"))));
  // A tag on a key that holds nothing cannot match either.
  EXPECT_EQ(Save("absent", "v", "1").error_code(), grpc::StatusCode::ABORTED);
}

TEST_F(TestSidecarTest, SaveKeepsItemMetadata) {
  v1::SaveStateRequest in;
  in.set_store_name("store");
  AddItem(*in.add_states(), "k", "v");
  (*in.mutable_states(0)->mutable_metadata())["ttl"] = "5";
  ASSERT_TRUE(Call(&v1::Zorv::Stub::SaveState, in).first.ok());
  // Read back through GetState, so the copying of metadata is covered in both directions.
  EXPECT_THAT(Get("k").metadata(), UnorderedElementsAre(Pair("ttl", "5")));
}

TEST_F(TestSidecarTest, BulkGetAnswersInRequestOrderWithItemErrors) {
  ASSERT_TRUE(Save("a", "1").ok());
  ASSERT_TRUE(Save("b", "2").ok());
  // Set on a key that exists, to show that an item can carry data and an error together.
  sidecar_.SetBulkStateItemError("b", "broken");
  v1::GetBulkStateRequest in;
  in.set_store_name("store");
  // Not in sorted order, so an answer in the store's map order would fail the checks below.
  for (const char* key : {"b", "missing", "a"}) in.add_keys(key);

  auto [status, out] = Call(&v1::Zorv::Stub::GetBulkState, in);
  ASSERT_TRUE(status.ok());
  ASSERT_EQ(out.items_size(), 3);
  EXPECT_EQ(out.items(0).key(), "b");
  EXPECT_EQ(out.items(0).data(), "2");
  EXPECT_EQ(out.items(0).error(), "broken");
  EXPECT_EQ(out.items(1).key(), "missing");
  EXPECT_EQ(out.items(1).data(), "");
  EXPECT_EQ(out.items(1).etag(), "");
  EXPECT_EQ(out.items(2).key(), "a");
  EXPECT_EQ(out.items(2).data(), "1");
  // Reading must not change the tag, so a later single get returns the same one.
  EXPECT_EQ(out.items(2).etag(), Get("a").etag());
  EXPECT_EQ(out.items(2).error(), "");
}

TEST_F(TestSidecarTest, TransactionAppliesStepsInOrder) {
  ASSERT_TRUE(Save("old", "x").ok());
  v1::ExecuteStateTransactionRequest in;
  in.set_storename("store");
  auto step = [&](const std::string& type, const std::string& key, const std::string& value) {
    v1::TransactionalStateOperation* op = in.add_operations();
    op->set_operationtype(type);
    AddItem(*op->mutable_request(), key, value);
  };
  // Adding "a" and then deleting it leaves nothing; in the reverse order "a" would remain.
  step("upsert", "a", "1");
  step("delete", "a", "");
  step("upsert", "b", "2");
  step("delete", "old", "");
  ASSERT_TRUE(Call(&v1::Zorv::Stub::ExecuteStateTransaction, in).first.ok());
  EXPECT_THAT(sidecar_.Store("store"), ElementsAre(Pair("b", Field(&StoredState::value, "2"))));

  // Added to the same request, which now has five steps. The unknown last one must refuse the call
  // before the four valid ones run again.
  step("undefined", "c", "3");
  EXPECT_EQ(Call(&v1::Zorv::Stub::ExecuteStateTransaction, in).first.error_code(),
            grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_THAT(sidecar_.Store("store"), ElementsAre(Pair("b", Field(&StoredState::value, "2"))));
}

TEST_F(TestSidecarTest, BulkDeleteRemovesEachEntry) {
  ASSERT_TRUE(Save("a", "1").ok());
  ASSERT_TRUE(Save("b", "2").ok());
  ASSERT_TRUE(Save("c", "3").ok());
  v1::DeleteBulkStateRequest in;
  in.set_store_name("store");
  in.add_states()->set_key("a");
  in.add_states()->set_key("c");
  ASSERT_TRUE(Call(&v1::Zorv::Stub::DeleteBulkState, in).first.ok());
  EXPECT_THAT(sidecar_.Store("store"), ElementsAre(Pair("b", Field(&StoredState::value, "2"))));
}

TEST_F(TestSidecarTest, FailWithFailsTheMethodUntilCleared) {
  sidecar_.FailWith("GetState", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
  v1::GetStateRequest in;
  // An empty request is enough, because the failure is returned before the handler looks at it.
  auto [status, out] = Call(&v1::Zorv::Stub::GetState, in);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
  EXPECT_EQ(status.error_message(), "down");
  EXPECT_EQ(sidecar_.Calls("GetState").size(), 1u);
  // The failure belongs to one method; others still work.
  EXPECT_TRUE(Save("k", "v").ok());

  sidecar_.ClearFailures();
  // The empty request names no known store, which GetState answers with OK and an empty reply.
  EXPECT_TRUE(Call(&v1::Zorv::Stub::GetState, in).first.ok());
}

TEST_F(TestSidecarTest, HeldCallEndsAtItsDeadline) {
  // Connected first, so that the deadline cannot pass before the call arrives.
  ASSERT_TRUE(Save("k", "v").ok());
  // Drops the connecting save, so that the count below covers the held call alone.
  sidecar_.ClearCalls();
  sidecar_.HoldUntilCancelled("SaveState");
  v1::SaveStateRequest in;
  auto [status, out] = Call(&v1::Zorv::Stub::SaveState, in, [](grpc::ClientContext& ctx) {
    // Replaces the default of ten seconds, so the hold ends after half a second.
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(500));
  });
  EXPECT_EQ(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
  EXPECT_EQ(sidecar_.Calls("SaveState").size(), 1u);
}

TEST_F(TestSidecarTest, StopEndsHeldCall) {
  sidecar_.HoldUntilCancelled("GetState");
  grpc::Status status;
  std::thread caller(
      [&] { status = Call(&v1::Zorv::Stub::GetState, v1::GetStateRequest{}).first; });
  // Stop() must not run before the call is held, or the test would prove nothing. The limit keeps
  // a call that never arrives from looping here forever.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sidecar_.Calls("GetState").empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Only noted here and asserted after the join: a failed ASSERT returns at once, and destroying a
  // thread that is still joinable ends the process.
  const bool arrived = !sidecar_.Calls("GetState").empty();
  sidecar_.Stop();
  caller.join();
  ASSERT_TRUE(arrived) << status.error_message();
  // Comes from the sidecar's own hold loop, released by Stop() well before the client's deadline.
  EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED);
}

TEST_F(TestSidecarTest, SetReplyAnswersElseUnimplemented) {
  v1::InvokeBindingRequest in;
  // Nothing has been set yet, so this shows the default answer.
  EXPECT_EQ(Call(&v1::Zorv::Stub::InvokeBinding, in).first.error_code(),
            grpc::StatusCode::UNIMPLEMENTED);

  v1::InvokeBindingResponse reply;
  reply.set_data("out");
  sidecar_.SetReply("InvokeBinding", reply);
  auto [status, out] = Call(&v1::Zorv::Stub::InvokeBinding, in);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(out.data(), "out");

  // A reply of the wrong type is an error, not a crash.
  sidecar_.SetReply("GetSecret", reply);
  EXPECT_EQ(Call(&v1::Zorv::Stub::GetSecret, v1::GetSecretRequest{}).first.error_code(),
            grpc::StatusCode::INTERNAL);
}

TEST_F(TestSidecarTest, RecordsRequestAndMetadata) {
  v1::PublishEventRequest in;
  in.set_pubsub_name("pubsub");
  in.set_topic("orders");
  // Metadata goes in through the prepare hook, as it must be on the context before the call
  // starts.
  ASSERT_TRUE(Call(&v1::Zorv::Stub::PublishEvent, in, [](grpc::ClientContext& ctx) {
                ctx.AddMetadata("zorv-api-token", "secret");
              }).first.ok());

  std::vector<RecordedCall> calls = sidecar_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "PublishEvent");
  EXPECT_EQ(calls[0].Metadata("zorv-api-token"), "secret");
  // A key that was not sent gives no value, which differs from an empty one.
  EXPECT_EQ(calls[0].Metadata("traceparent"), std::nullopt);
  EXPECT_EQ(calls[0].As<v1::PublishEventRequest>().topic(), "orders");

  sidecar_.ClearCalls();
  EXPECT_TRUE(sidecar_.Calls().empty());
}

TEST_F(TestSidecarTest, ShutdownEndsWait) {
  // It does not matter whether Wait() or the Shutdown call comes first, since the flag stays set.
  std::thread waiter([&] { sidecar_.Wait(); });
  EXPECT_TRUE(Call(&v1::Zorv::Stub::Shutdown, Empty{}).first.ok());
  // The join is the real check: if Shutdown did not wake Wait(), the test would hang here.
  waiter.join();
}

}  // namespace
}  // namespace zorv::testing
