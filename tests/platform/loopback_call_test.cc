/*
 * Drives a client connection and its typed stub against an in-process sidecar over loopback gRPC,
 * and checks what arrives there and which error comes back. The main fixture starts a sidecar,
 * dials it and builds the stub on that connection; a test then scripts the sidecar to fail or hold
 * a method, makes calls and reads the record of what was received. Calls that might hang run on a
 * second thread and are collected with a ten-second bound, so a hang shows as a failed test. A
 * derived fixture swaps in a channel with interceptors, to throw or wait inside gRPC at a chosen
 * point. The scripting must come before the call it is meant for, and the record must be cleared
 * after any warm-up call, or the final counts include it.
 */
#include <arpa/inet.h>
#include <google/protobuf/empty.pb.h>
#include <google/protobuf/struct.pb.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/client_interceptor.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "tests/sidecar/test_sidecar.h"

#include <zorv/platform/call_context.h>
#include <zorv/platform/client_conn.h>
#include <zorv/platform/error.h>
#include <zorv/proto/request_check.h>
#include <zorv/proto/runtime/v1/zorv.grpc.pb.h>
#include <zorv/proto/runtime/v1/zorv_client.h>

namespace zorv {
namespace {

namespace v1 = zorv::proto::runtime::v1;
using std::chrono::milliseconds;
using std::chrono::seconds;
using SteadyClock = std::chrono::steady_clock;

// A loopback port that nothing listens on. It stays bound, without listening,
// for the object's lifetime: connections to it are refused, and no server of a
// test running beside this one can be given it meanwhile.
class UnusedPort {
 public:
  // The address keeps port 0, which lets the kernel pick a free port; getsockname then reads back
  // which one it chose. If a step fails, port_ stays 0, so a user has to check port() first.
  UnusedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      // The port comes back in network byte order: the bytes 1f 90 become 8080.
      port_ = ntohs(address.sin_port);
    }
  }
  ~UnusedPort() {
    // Tests the descriptor and not port_, because a failed bind leaves an open socket with port_
    // still 0.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time, and by then the number may belong to
  // another socket of this process.
  UnusedPort(const UnusedPort&) = delete;
  UnusedPort& operator=(const UnusedPort&) = delete;

  int port() const { return port_; }  // 0 when none could be had

 private:
  int fd_;
  int port_ = 0;
};

// An error without a status gives OK, so comparing the result with an expected failure code fails
// the test instead of dereferencing nothing.
grpc::StatusCode CodeOf(const Error& err) {
  auto status = FindStatus(err);
  return status ? status->code : grpc::StatusCode::OK;
}

// The test of request contents compares what arrives with these two literals, so they have to
// change together.
v1::GetStateRequest OrderRequest() {
  v1::GetStateRequest request;
  request.set_store_name("statestore");
  request.set_key("order_2");
  return request;
}

class LoopbackCallTest : public ::testing::Test {
 protected:
  // A fatal failure in here makes gtest skip the test body, which is why the bodies use conn_ and
  // stub_ without a null check. Error converts to true when it holds an error, hence ASSERT_FALSE
  // on success.
  void SetUp() override {
    Error started = sidecar_.Start();
    ASSERT_FALSE(started) << started.text();
    auto conn = ClientConn::Dial(sidecar_.address());
    ASSERT_TRUE(conn.has_value()) << conn.error().text();
    conn_ = *conn;
    stub_ = v1::NewZorvClient(conn_);
  }

  // Blocks until the sidecar has received `count` calls of `method`.
  bool AwaitCalls(std::string_view method, std::size_t count) {
    // The limit is fixed once, before the loop, so it bounds the whole wait and not each poll.
    // Tests wait here before they close or cancel, so that this hits a call already in flight and
    // not one still to be sent.
    const auto give_up = SteadyClock::now() + seconds(10);
    while (sidecar_.Calls(method).size() < count) {
      if (SteadyClock::now() > give_up) return false;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
  }

  // A call on the closed connection fails at once and sends nothing.
  void ExpectLaterCallsClosed() {
    // Cleared first, so that the check for an empty record at the end covers this one call and not
    // those the test made before.
    sidecar_.ClearCalls();
    auto later = stub_->GetState(CallContext::Background(), OrderRequest());
    // A fatal assertion leaves only this helper, not the test that called it, so the helper
    // belongs at the end of a test.
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().text(),
              "rpc error: code = Canceled desc = the client connection is closed");
    EXPECT_TRUE(sidecar_.Calls().empty());
  }

  // The outcome of `call`, or none when it has not ended within ten seconds;
  // the sidecar is then stopped, which releases a held call.
  template <typename Reply>
  std::optional<Reply> OutcomeOf(std::future<Reply>& call) {
    // get() moves the result out and leaves the future without a state, so each future can be
    // passed here once.
    if (call.wait_for(seconds(10)) == std::future_status::ready) return call.get();
    sidecar_.Stop();
    // The call's thread uses locals of the test by reference, and the future of std::async blocks
    // in its destructor anyway, so the thread must be finished before returning. A result that
    // arrives this late is dropped and counts as none.
    call.wait();
    return std::nullopt;
  }

  // Declared first and so destroyed last: the stub and the connection are released while the
  // sidecar still exists.
  testing::TestSidecar sidecar_;
  std::shared_ptr<ClientConn> conn_;
  std::shared_ptr<v1::ZorvClient> stub_;
};

TEST_F(LoopbackCallTest, EveryMethodPathReachesItsMethod) {
  // The second connection is given the list of method paths when dialled, the fixture's is not;
  // both have to reach the same methods.
  auto registered = ClientConn::Dial(sidecar_.address(), v1::ZorvMethodPaths());
  ASSERT_TRUE(registered.has_value()) << registered.error().text();
  const std::vector<std::pair<std::string, std::shared_ptr<ClientConn>>> conns = {
      {"paths not registered", conn_}, {"paths registered", *registered}};
  for (const auto& [name, conn] : conns) {
    SCOPED_TRACE(name);
    sidecar_.ClearCalls();
    for (std::string_view method : v1::kZorvMethodNames) {
      SCOPED_TRACE(method);
      // An Empty encodes to zero bytes, which parses as any message type whose fields are all
      // unset, so one request type serves every method.
      google::protobuf::Empty request;
      google::protobuf::Empty reply;
      // Methods without a reply set fail; the call still arrives.
      (void)conn->Invoke(CallContext::Background(), v1::ZorvMethodPath(method), request, reply, {});
      auto calls = sidecar_.Calls();
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back().method, method);
    }
    // The check inside the loop looks only at the latest call; the total also catches a call that
    // arrived twice.
    EXPECT_EQ(sidecar_.Calls().size(), v1::kZorvMethodNames.size());
  }
}

TEST_F(LoopbackCallTest, RequestAndOnlyTheInnermostMetadataArrive) {
  // The second WithOutgoingMetadata replaces the first set and does not add to it, so traceparent
  // is expected to be missing below while both keys of the second set arrive.
  CallContext ctx = CallContext::Background()
                        .WithOutgoingMetadata({{"traceparent", "00-trace-01"}})
                        .WithOutgoingMetadata({{"zorv-api-token", "secret"}, {"x-extra", "1"}});
  auto reply = stub_->GetState(ctx, OrderRequest());
  ASSERT_TRUE(reply.has_value()) << reply.error().text();

  auto calls = sidecar_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "GetState");
  EXPECT_EQ(calls[0].Metadata("zorv-api-token"), "secret");
  EXPECT_EQ(calls[0].Metadata("x-extra"), "1");
  EXPECT_EQ(calls[0].Metadata("traceparent"), std::nullopt);
  const auto& request = calls[0].As<v1::GetStateRequest>();
  EXPECT_EQ(request.store_name(), "statestore");
  EXPECT_EQ(request.key(), "order_2");
}

TEST_F(LoopbackCallTest, CallWithoutMetadataCarriesNone) {
  auto reply = stub_->GetState(CallContext::Background(), OrderRequest());
  ASSERT_TRUE(reply.has_value()) << reply.error().text();
  auto calls = sidecar_.Calls("GetState");
  ASSERT_EQ(calls.size(), 1u);
  // An absent key gives nullopt, which differs from a key sent with an empty value.
  EXPECT_EQ(calls[0].Metadata("zorv-api-token"), std::nullopt);
  EXPECT_EQ(calls[0].Metadata("traceparent"), std::nullopt);
}

TEST_F(LoopbackCallTest, StatusFromTheSidecarArrivesAsStatusError) {
  sidecar_.FailWith("GetState", grpc::Status(grpc::StatusCode::NOT_FOUND, "no such store"));
  auto reply = stub_->GetState(CallContext::Background(), OrderRequest());
  ASSERT_FALSE(reply.has_value());
  // The text spells the code as NotFound while the enum says NOT_FOUND; in the same way CANCELLED
  // appears as Canceled in other tests.
  EXPECT_EQ(reply.error().text(), "rpc error: code = NotFound desc = no such store");
  EXPECT_EQ(CodeOf(reply.error()), grpc::StatusCode::NOT_FOUND);
}

TEST_F(LoopbackCallTest, MetadataThatCannotBeSentIsAnErrorNotAnAbort) {
  struct Case {
    std::string key;
    std::string value;
    std::string desc;
  };
  // gRPC allows only printable ASCII in the value of a text key, which rules out the newline and
  // the two bytes above 0x7e. Keys must be lowercase and not empty, which rules out the other two
  // rows.
  const std::vector<Case> cases = {
      {"zorv-api-token", "token\n", R"(illegal value of metadata key "zorv-api-token")"},
      {"traceparent", "caf\xc3\xa9", R"(illegal value of metadata key "traceparent")"},
      {"Traceparent", "t", R"(illegal metadata key "Traceparent")"},
      {"", "t", R"(illegal metadata key "")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    auto reply = stub_->GetState(CallContext::Background().WithOutgoingMetadata({{c.key, c.value}}),
                                 OrderRequest());
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().text(), "rpc error: code = Internal desc = " + c.desc);
  }
  // The record is not cleared between the cases, so this one check covers all four refusals.
  EXPECT_TRUE(sidecar_.Calls().empty());

  // A binary key carries any bytes.
  const std::string bytes("\x00\xff\n", 3);
  // The value starts with a NUL byte, so it is built with its length of 3; from the pointer alone
  // the string would be empty. The suffix -bin is what marks a key as binary in gRPC.
  auto reply = stub_->GetState(
      CallContext::Background().WithOutgoingMetadata({{"trace-bin", bytes}}), OrderRequest());
  ASSERT_TRUE(reply.has_value()) << reply.error().text();
  ASSERT_EQ(sidecar_.Calls().size(), 1u);
  EXPECT_EQ(sidecar_.Calls()[0].Metadata("trace-bin"), bytes);
}

TEST_F(LoopbackCallTest, KeysThatGrpcOrHttp2ReserveAreIllegal) {
  struct Case {
    std::string key;
    bool refused;
  };
  // The accepted rows are near misses: "hostname" and "tea" begin with a reserved name,
  // "x-content-type" ends with one, and "my-grpc-key" has "grpc-" in the middle. Names must
  // therefore match whole, while "grpc-" counts as a prefix, even with nothing after it.
  const std::vector<Case> cases = {
      {"host", true},        {"connection", true},      {"transfer-encoding", true},
      {"te", true},          {"content-type", true},    {"grpc-timeout", true},
      {"grpc-status", true}, {"grpc-", true},           {"hostname", false},
      {"tea", false},        {"x-content-type", false}, {"my-grpc-key", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    sidecar_.ClearCalls();
    // "1n" is a legal text value and also a well-formed grpc-timeout of one nanosecond, so a
    // refusal can only be due to the key.
    auto reply = stub_->GetState(CallContext::Background().WithOutgoingMetadata({{c.key, "1n"}}),
                                 OrderRequest());
    if (c.refused) {
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error().text(),
                "rpc error: code = Internal desc = illegal metadata key \"" + c.key + "\"");
      EXPECT_TRUE(sidecar_.Calls().empty());
    } else {
      ASSERT_TRUE(reply.has_value()) << reply.error().text();
      ASSERT_EQ(sidecar_.Calls().size(), 1u);
      EXPECT_EQ(sidecar_.Calls()[0].Metadata(c.key), "1n");
    }
  }
}

// The connection checks every request it is given, whatever its type, its
// path, and whichever check it was dialled with; nothing of a refused one is
// sent.
TEST_F(LoopbackCallTest, RequestsWithInvalidUTF8AreRefusedOnEveryPathAndType) {
  auto api = ClientConn::Dial(sidecar_.address(), v1::ZorvMethodPaths(), proto::ApiRequestCheck());
  ASSERT_TRUE(api.has_value()) << api.error().text();
  v1::GetStateRequest get = OrderRequest();
  // The byte 0xff occurs in no UTF-8 sequence. The generated setters take it without complaint, so
  // the error has to come from the connection's own check.
  get.set_key("bad \xff key");
  v1::SaveStateRequest save;
  save.add_states()->set_key("bad \xff key");
  google::protobuf::Struct other;
  (*other.mutable_fields())["k"].set_string_value("\xff");
  struct Case {
    std::string name;
    std::shared_ptr<ClientConn> conn;
    std::string path;
    // Points at one of the request objects above, which outlive the table.
    const google::protobuf::Message* request;
    std::string field;
  };
  // The expected name is that of the field holding the text in the message type that declares it,
  // not of the request passed in: for a SaveStateRequest it is StateItem.key, for a Struct it is
  // Value.string_value.
  const std::vector<Case> cases = {
      {"registered path, its type", *api, v1::ZorvMethodPath("GetState"), &get,
       "zorv.proto.runtime.v1.GetStateRequest.key"},
      {"registered path, another API type", *api, v1::ZorvMethodPath("GetState"), &save,
       "zorv.proto.common.v1.StateItem.key"},
      {"registered path, a type outside the API", *api, v1::ZorvMethodPath("GetState"), &other,
       "google.protobuf.Value.string_value"},
      {"unregistered path", *api, "/other.Service/Method", &get,
       "zorv.proto.runtime.v1.GetStateRequest.key"},
      {"dialled without a check", conn_, v1::ZorvMethodPath("GetState"), &get,
       "zorv.proto.runtime.v1.GetStateRequest.key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v1::GetStateResponse reply;
    Error err = c.conn->Invoke(CallContext::Background(), c.path, *c.request, reply, {});
    EXPECT_EQ(err.text(), "rpc error: code = Internal desc = string field \"" + c.field +
                              "\" contains invalid UTF-8");
  }
  // Covers all five cases at once, since nothing here clears the record.
  EXPECT_TRUE(sidecar_.Calls().empty());
}

// More than INT_MAX bytes encoded: gRPC would end the process serializing it.
// 2 GiB of memory, so the plain build only.
TEST_F(LoopbackCallTest, RequestLargerThanProtobufCarriesIsRefusedAndSendsNothing) {
#ifdef ZORV_SANITIZED
  // GTEST_SKIP returns from the test, so the allocation below is not reached.
  GTEST_SKIP() << "needs 2 GiB of memory";
#endif
  v1::SaveStateRequest save;
  save.set_store_name("statestore");
  auto* item = save.add_states();
  item->set_key("order_1");
  // 2^31 + 16 is 2147483664, so the value alone is already 17 bytes over the limit of 2147483647.
  // The tags, lengths and names come on top of that.
  item->mutable_value()->resize((std::size_t{1} << 31) + 16, 'x');
  // ByteSizeLong returns a size_t and so does not wrap beyond INT_MAX; the error text has to quote
  // this same number.
  const std::size_t size = save.ByteSizeLong();
  google::protobuf::Empty reply;
  Error err =
      conn_->Invoke(CallContext::Background(), v1::ZorvMethodPath("SaveState"), save, reply, {});
  EXPECT_EQ(CodeOf(err), grpc::StatusCode::RESOURCE_EXHAUSTED);
  EXPECT_EQ(err.text(),
            "rpc error: code = ResourceExhausted desc = trying to send message larger "
            "than max (" +
                std::to_string(size) + " vs. 2147483647)");
  EXPECT_TRUE(sidecar_.Calls().empty());
  // The connection goes on.
  EXPECT_FALSE(conn_->Invoke(CallContext::Background(), v1::ZorvMethodPath("SaveState"),
                             v1::SaveStateRequest(), reply, {}));
}

TEST_F(LoopbackCallTest, EmptyCallOptionIsAPlainErrorAndSendsNothing) {
  // The empty option stands behind a usable one, so a check of the first option alone would not
  // find it.
  CallOptions opts = {[](grpc::ClientContext&) {}, CallOption()};
  auto reply = stub_->GetState(CallContext::Background(), OrderRequest(), opts);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().text(), "nil call option");
  // The error carries no status, so it cannot be mistaken for an outcome of the RPC; CodeOf would
  // give OK for it.
  EXPECT_FALSE(reply.error().status().has_value());
  EXPECT_TRUE(sidecar_.Calls().empty());
}

// The threads of this process, leaving out those of gRPC's pools that grow
// and shrink with the load of any side, the in-process sidecar's included.
std::size_t ThreadCount() {
  // Linux lists one directory per thread under /proc/self/task, and its comm file holds the
  // thread's name.
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // The kernel cuts thread names to 15 characters, so the second name has to be written in its
    // cut form to match.
    if (name != "event_engine" && name != "grpcpp_sync_ser") ++count;
  }
  return count;
}

TEST_F(LoopbackCallTest, CallsStartNoMoreThreadsThanTheGeneratedStub) {
  constexpr int kCalls = 5;
  // This stub and its channel live until the end of the test, so their threads are in both counts.
  // The fixture's connection was also dialled before the first count, so only threads started by
  // the calls through stub_ can raise the second.
  auto generated = v1::Zorv::NewStub(
      grpc::CreateChannel(sidecar_.address(), grpc::InsecureChannelCredentials()));
  for (int i = 0; i < kCalls; ++i) {
    // A ClientContext serves a single call, so each round needs a new one.
    grpc::ClientContext context;
    v1::GetStateResponse reply;
    ASSERT_TRUE(generated->GetState(&context, OrderRequest(), &reply).ok());
  }
  // Taken after the calls, so that threads gRPC starts only on first use are part of the baseline.
  const std::size_t with_generated_stub = ThreadCount();

  for (int i = 0; i < kCalls; ++i) {
    auto reply = stub_->GetState(CallContext::Background(), OrderRequest());
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
  }
  // At most, not equal: threads of the baseline may have ended in the meantime.
  EXPECT_LE(ThreadCount(), with_generated_stub);
}

TEST(LoopbackUnreachableTest, NothingListeningFailsAtOnceWithUnavailable) {
  // Has to live until the call has ended, because the bound socket is what keeps the port refusing
  // connections.
  const UnusedPort unused;
  const int port = unused.port();
  ASSERT_NE(port, 0);
  auto conn = ClientConn::Dial("127.0.0.1:" + std::to_string(port));
  // Dialling is expected to succeed with nobody listening; the failure belongs to the first call.
  ASSERT_TRUE(conn.has_value()) << conn.error().text();
  auto stub = v1::NewZorvClient(*conn);

  const auto start = SteadyClock::now();
  // The deadline only bounds a call that would wait for a connection.
  auto reply = stub->GetState(CallContext::Background().WithTimeout(seconds(5)), OrderRequest());
  const auto elapsed = SteadyClock::now() - start;

  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(CodeOf(reply.error()), grpc::StatusCode::UNAVAILABLE) << reply.error().text();
  // What follows the prefix is gRPC's own wording, so only the prefix is compared.
  EXPECT_TRUE(reply.error().text().starts_with("rpc error: code = Unavailable desc = "))
      << reply.error().text();
  // Far inside the deadline, with room for slow sanitizer builds.
  EXPECT_LT(elapsed, seconds(3));
}

TEST_F(LoopbackCallTest, CallAfterCloseFailsWithCanceled) {
  Error closed = conn_->Close();
  ASSERT_FALSE(closed) << closed.text();

  auto reply = stub_->GetState(CallContext::Background(), OrderRequest());
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(CodeOf(reply.error()), grpc::StatusCode::CANCELLED) << reply.error().text();
  EXPECT_TRUE(sidecar_.Calls().empty());

  EXPECT_TRUE(conn_->Close()) << "a second Close must report an error";
}

TEST_F(LoopbackCallTest, CloseEndsEveryCallInFlight) {
  constexpr std::size_t kHeld = 4;
  sidecar_.HoldUntilCancelled("GetState");
  std::vector<std::future<std::pair<v1::Result<v1::GetStateResponse>, SteadyClock::time_point>>>
      calls;
  for (std::size_t i = 0; i < kHeld; ++i) {
    // The async policy matters: a deferred call would not start before its future is waited on,
    // and the wait for four received calls would run out.
    calls.push_back(std::async(std::launch::async, [&] {
      auto reply = stub_->GetState(CallContext::Background(), OrderRequest());
      // The time is taken on the call's own thread as it returns, so collecting the other results
      // one after another does not add to it.
      return std::pair(std::move(reply), SteadyClock::now());
    }));
  }
  // A call sent only after Close would fail with the same text, and the test would pass without
  // having ended anything in flight.
  ASSERT_TRUE(AwaitCalls("GetState", kHeld));

  const auto closing = SteadyClock::now();
  // That Close waits for the calls to leave is shown by InFlightCallsTest: here
  // a call may have left the connection and not yet handed its result back.
  Error closed = conn_->Close();
  ASSERT_FALSE(closed) << closed.text();
  for (std::size_t i = 0; i < kHeld; ++i) {
    SCOPED_TRACE(i);
    auto outcome = OutcomeOf(calls[i]);
    ASSERT_TRUE(outcome.has_value()) << "Close did not end the call";
    const auto& [reply, ended] = *outcome;
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().text(),
              "rpc error: code = Canceled desc = the client connection is closed");
    // Measured from just before Close, so a call that was released only by the ten-second fallback
    // in OutcomeOf could not pass.
    EXPECT_LT(ended - closing, milliseconds(100));
  }

  ExpectLaterCallsClosed();
}

// Steps into the calls of a channel on the caller's thread, inside gRPC, once
// a call's reply or status has come back: throws there, as the parse of a
// large reply that runs out of memory does, or holds a call that failed until
// something cancels it.
class CallHook {
 public:
  // Good for one reply: Step clears the flag as it throws, so the next call goes through.
  void ThrowOnNextReply() {
    std::scoped_lock lock(mutex_);
    throw_ = true;
  }
  void HoldFailedCallsUntilCancelled() {
    std::scoped_lock lock(mutex_);
    hold_failed_ = true;
  }
  // Waits until a failed call is held with its status in.
  [[nodiscard]] bool AwaitHeld() {
    std::unique_lock lock(mutex_);
    // held_ is not reset once set, so it makes no difference whether the call was held before or
    // after this wait began.
    return changed_.wait_for(lock, seconds(10), [&] { return held_; });
  }
  bool cancelled() {
    std::scoped_lock lock(mutex_);
    return cancelled_;
  }

  // Interceptors of `hook`, which they keep.
  static std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface> Factory(
      std::shared_ptr<CallHook> hook) {
    return std::make_unique<HookFactory>(std::move(hook));
  }

 private:
  using Point = grpc::experimental::InterceptionHookPoints;

  class HookInterceptor final : public grpc::experimental::Interceptor {
   public:
    explicit HookInterceptor(std::shared_ptr<CallHook> hook) : hook_(std::move(hook)) {}
    void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
      hook_->Step(*methods);
      // Step runs before Proceed, so while Step waits the call cannot move on, and if Step throws,
      // Proceed is not reached for that batch.
      methods->Proceed();
    }

   private:
    std::shared_ptr<CallHook> hook_;
  };
  class HookFactory final : public grpc::experimental::ClientInterceptorFactoryInterface {
   public:
    explicit HookFactory(std::shared_ptr<CallHook> hook) : hook_(std::move(hook)) {}
    grpc::experimental::Interceptor* CreateClientInterceptor(
        grpc::experimental::ClientRpcInfo*) override {
      // gRPC takes ownership of the returned interceptor, one for each call.
      return new HookInterceptor(hook_);
    }

   private:
    std::shared_ptr<CallHook> hook_;
  };

  void Step(grpc::experimental::InterceptorBatchMethods& methods) {
    // The wait further down releases this lock, which lets the cancelling thread enter Step and
    // set cancelled_; holding it throughout would block the very cancel that is awaited.
    std::unique_lock lock(mutex_);
    // Independent ifs and not a chain, because one batch can stand at several hook points at the
    // same time.
    if (methods.QueryInterceptionHookPoint(Point::PRE_SEND_CANCEL)) {
      cancelled_ = true;
      changed_.notify_all();
    }
    if (methods.QueryInterceptionHookPoint(Point::POST_RECV_MESSAGE) && throw_) {
      // Cleared before the throw, since nothing after it runs; the lock is released as the stack
      // unwinds.
      throw_ = false;
      throw std::bad_alloc();
    }
    if (methods.QueryInterceptionHookPoint(Point::POST_RECV_STATUS) && hold_failed_ &&
        !methods.GetRecvStatus()->ok()) {
      held_ = true;
      changed_.notify_all();
      // The limit lets the call go if no cancel comes, so the test fails on its assertions and
      // does not hang. cancelled_ stays set, so a cancel that came earlier ends the wait at once.
      changed_.wait_for(lock, seconds(10), [&] { return cancelled_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool throw_ = false;
  bool hold_failed_ = false;
  bool held_ = false;
  bool cancelled_ = false;
};

// Runs `f` with the stack below the caller overwritten by bytes that are no
// valid object; `f` itself runs further down.
template <typename F>
[[gnu::noinline]] auto OnScribbledStack(F f) {
  // volatile keeps the compiler from dropping writes that nobody reads, and noinline gives the
  // array a frame of its own below the caller's, where earlier calls had theirs. It overwrites
  // 65536 bytes.
  volatile unsigned char bytes[64 * 1024];
  for (auto& byte : bytes) byte = 0xa5;
  return f();
}

// gRPC drops its own reference to a call only once it has handed the call's
// results over, so a call that an exception left, with what it holds of the
// channel, is never freed. That leak is gRPC's; the scope keeps the leak
// checker from reporting what this thread allocates meanwhile.
class GrpcLeaksTheCall {
#if defined(__SANITIZE_ADDRESS__)
  // Works on the current thread for as long as the object lives, so the object should enclose only
  // the call that throws.
  __lsan::ScopedDisabler disabler_;
#endif
};

// Calls through a channel that `hook_` steps into.
class LoopbackHookTest : public LoopbackCallTest {
 protected:
  void SetUp() override {
    // Runs first because it starts the sidecar, whose address the channel below needs. The
    // connection and stub it made are then replaced, so the inherited helpers work on the hooked
    // channel.
    LoopbackCallTest::SetUp();
    std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> hooks;
    hooks.push_back(CallHook::Factory(hook_));
    conn_ = std::make_shared<ClientConn>(grpc::experimental::CreateCustomChannelWithInterceptors(
        sidecar_.address(), grpc::InsecureChannelCredentials(), grpc::ChannelArguments(),
        std::move(hooks)));
    stub_ = v1::NewZorvClient(conn_);
  }

  // The connection's Close, or none when it has not returned within ten
  // seconds; a Close that hangs is then left behind.
  std::optional<Error> CloseInTime() {
    // Shared with the thread, because a closer left behind may set the result after this function
    // has returned. For the same reason the thread holds the connection by its own shared_ptr and
    // does not capture this.
    auto closed = std::make_shared<std::promise<Error>>();
    auto result = closed->get_future();
    // A plain thread can be detached; the future of std::async would wait in its destructor for
    // the Close that hangs.
    std::thread closer([conn = conn_, closed] { closed->set_value(conn->Close()); });
    if (result.wait_for(seconds(10)) != std::future_status::ready) {
      closer.detach();
      return std::nullopt;
    }
    closer.join();
    return result.get();
  }

  std::shared_ptr<CallHook> hook_ = std::make_shared<CallHook>();
};

TEST_F(LoopbackHookTest, ExceptionInsideACallLeavesTheConnectionSound) {
  hook_->ThrowOnNextReply();
  {
    // The block ends right after the throwing call, so what later calls allocate is still checked
    // for leaks. Without the address sanitizer the object is empty and would otherwise count as
    // unused.
    [[maybe_unused]] const GrpcLeaksTheCall leak;
    EXPECT_THROW((void)stub_->GetState(CallContext::Background(), OrderRequest()), std::bad_alloc);
  }

  // The hook is spent, so this call must succeed on the same connection that the exception went
  // through.
  auto open = stub_->GetState(CallContext::Background(), OrderRequest());
  ASSERT_TRUE(open.has_value()) << open.error().text();
  // Where the failed call kept its context lies other data now.
  auto closed = OnScribbledStack([&] { return CloseInTime(); });
  ASSERT_TRUE(closed.has_value()) << "Close hung on the context of the call that threw";
  EXPECT_FALSE(*closed) << closed->text();

  ExpectLaterCallsClosed();
}

TEST_F(LoopbackHookTest, CallThatFailedOnItsOwnKeepsItsStatusThroughClose) {
  sidecar_.FailWith("GetState", grpc::Status(grpc::StatusCode::NOT_FOUND, "no such store"));
  hook_->HoldFailedCallsUntilCancelled();
  auto call = std::async(std::launch::async, [&] {
    return stub_->GetState(CallContext::Background(), OrderRequest());
  });
  // Close may only start once the NotFound status has arrived; before that, the cancel would
  // decide the outcome.
  ASSERT_TRUE(hook_->AwaitHeld());

  // Close cancels the call, too late: its status is in.
  Error closed = conn_->Close();
  ASSERT_FALSE(closed) << closed.text();
  // Shows that Close did cancel this call, and that it was not let go by the hook's time limit.
  EXPECT_TRUE(hook_->cancelled());
  auto reply = OutcomeOf(call);
  ASSERT_TRUE(reply.has_value()) << "the call did not end";
  ASSERT_FALSE(reply->has_value());
  // The call's own status is expected, not the closed-connection text that calls without a status
  // get.
  EXPECT_EQ(reply->error().text(), "rpc error: code = NotFound desc = no such store");
}

TEST_F(LoopbackCallTest, CancellingTheContextEndsAHeldCall) {
  sidecar_.HoldUntilCancelled("GetState");
  std::stop_source source;
  CallContext ctx = CallContext::Background().WithCancel(source.get_token());
  auto call = std::async(std::launch::async, [&] { return stub_->GetState(ctx, OrderRequest()); });

  ASSERT_TRUE(AwaitCalls("GetState", 1));
  // Shows the call does not end by itself, so its end after request_stop can be put down to the
  // cancel.
  EXPECT_EQ(call.wait_for(milliseconds(100)), std::future_status::timeout)
      << "the sidecar should still hold the call";
  source.request_stop();
  auto reply = OutcomeOf(call);

  ASSERT_TRUE(reply.has_value()) << "cancelling did not end the call";
  ASSERT_FALSE(reply->has_value());
  EXPECT_EQ(CodeOf(reply->error()), grpc::StatusCode::CANCELLED) << reply->error().text();
}

TEST_F(LoopbackCallTest, AlreadyCancelledContextFailsWithCanceled) {
  std::stop_source source;
  // Stopped before the call is made. The sidecar holds nothing here, so a call that ignored the
  // token would succeed and fail the next assertion, not hang.
  source.request_stop();
  auto reply =
      stub_->GetState(CallContext::Background().WithCancel(source.get_token()), OrderRequest());
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(CodeOf(reply.error()), grpc::StatusCode::CANCELLED) << reply.error().text();
}

TEST_F(LoopbackCallTest, PassingDeadlineEndsAHeldCall) {
  // Connected first, so that the deadline cannot pass before the call arrives.
  ASSERT_TRUE(stub_->GetState(CallContext::Background(), OrderRequest()).has_value());
  sidecar_.ClearCalls();
  sidecar_.HoldUntilCancelled("GetState");
  constexpr auto kTimeout = milliseconds(500);
  auto call = std::async(std::launch::async, [&] {
    // Timed around the call on its own thread, so starting that thread does not count.
    const auto start = SteadyClock::now();
    auto reply = stub_->GetState(CallContext::Background().WithTimeout(kTimeout), OrderRequest());
    return std::pair(std::move(reply), SteadyClock::now() - start);
  });
  auto outcome = OutcomeOf(call);

  ASSERT_TRUE(outcome.has_value()) << "the deadline did not end the call";
  const auto& [reply, elapsed] = *outcome;
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(CodeOf(reply.error()), grpc::StatusCode::DEADLINE_EXCEEDED) << reply.error().text();
  // The call did arrive, so the deadline ended a held call and did not merely stop it from being
  // sent.
  EXPECT_EQ(sidecar_.Calls("GetState").size(), 1u);
  // Allows for a small difference in timing: an end after 480 ms still passes, one at 400 ms would
  // be too early.
  EXPECT_GE(elapsed, kTimeout - milliseconds(20));
}

TEST_F(LoopbackCallTest, DeadlineAtOrBeforeNowFailsAtOnceAndSendsNothing) {
  using Clock = CallContext::Clock;
  const CallContext root = CallContext::Background();
  // The rows run from one millisecond ago to the ends of the range. Some lie before the epoch, so
  // their count is negative, and hours::min() is too large to be expressed in 64-bit nanoseconds.
  // A conversion that wraps could turn such a value into a far future.
  const struct {
    const char* name;
    CallContext ctx;
  } cases[] = {
      {"just passed", root.WithDeadline(Clock::now() - milliseconds(1))},
      {"zero timeout", root.WithTimeout(std::chrono::nanoseconds(0))},
      {"before 1970", root.WithDeadline(Clock::time_point() - seconds(1))},
      {"earliest time", root.WithDeadline(Clock::time_point::min())},
      {"60 years ago", root.WithTimeout(-std::chrono::years(60))},
      {"most negative timeout", root.WithTimeout(std::chrono::hours::min())},
  };
  // Connected first, so that nothing but the deadline can end a call early.
  ASSERT_TRUE(stub_->GetState(root, OrderRequest()).has_value());
  sidecar_.ClearCalls();
  // With the sidecar holding, a deadline lost on the way leaves the call stuck, and OutcomeOf then
  // reports none.
  sidecar_.HoldUntilCancelled("GetState");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = std::async(std::launch::async, [&] {
      const auto start = SteadyClock::now();
      auto reply = stub_->GetState(c.ctx, OrderRequest());
      return std::pair(std::move(reply), SteadyClock::now() - start);
    });
    auto outcome = OutcomeOf(call);
    ASSERT_TRUE(outcome.has_value()) << "the call was held: its deadline counted as none";
    const auto& [reply, elapsed] = *outcome;
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().text(), "rpc error: code = DeadlineExceeded desc = Deadline Exceeded");
    EXPECT_LT(elapsed, seconds(1));
  }
  // The rows share one record, cleared after the warm-up call, so this covers all of them.
  EXPECT_TRUE(sidecar_.Calls().empty());
}

}  // namespace
}  // namespace zorv
