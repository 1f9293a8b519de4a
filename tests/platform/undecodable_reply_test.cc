#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/byte_buffer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/platform/allocations.h"

#include <zorv/platform/call_context.h>
#include <zorv/platform/client_conn.h>
#include <zorv/platform/error.h>
#include <zorv/proto/runtime/v1/zorv_client.h>

namespace zorv {
namespace {

namespace v1 = zorv::proto::runtime::v1;

constexpr std::size_t kLarge = std::size_t{1} << 20;

// A server that answers every method, successfully, with the same raw reply
// bytes, and records the paths it was called on.
class RawReplyServer {
 public:
  Error Start() {
    grpc::ServerBuilder builder;
    // Port 0 asks for a free port, and the number is stored in port_ during BuildAndStart.
    // address() is therefore of use only after Start has succeeded.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterCallbackGenericService(&service_);
    server_ = builder.BuildAndStart();
    if (!server_ || port_ == 0) return Error::New("cannot start the raw reply server");
    return {};
  }

  ~RawReplyServer() {
    // Calls still running after two seconds are cancelled, so a stuck call cannot block the end of
    // a test.
    if (server_) server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  void SetReply(std::string bytes) { service_.SetReply(std::move(bytes)); }
  std::vector<std::string> paths() const { return service_.paths(); }

 private:
  class Service final : public grpc::CallbackGenericService {
   public:
    void SetReply(std::string bytes) {
      std::scoped_lock lock(mutex_);
      reply_ = std::move(bytes);
    }
    std::vector<std::string> paths() const {
      std::scoped_lock lock(mutex_);
      return paths_;
    }

    grpc::ServerGenericBidiReactor* CreateReactor(
        grpc::GenericCallbackServerContext* ctx) override {
      // gRPC runs this on its own threads while the test sets replies and reads paths, so the
      // reply and the paths are touched only under the mutex.
      std::scoped_lock lock(mutex_);
      paths_.push_back(ctx->method());
      // The reactor copies the reply while the lock is held, so a later SetReply does not alter a
      // call in progress.
      return new Reactor(reply_);
    }

   private:
    // Reads the one request, then writes the reply and finishes with OK.
    class Reactor final : public grpc::ServerGenericBidiReactor {
     public:
      // The read is asynchronous and fills request_ later, which is why the buffer is a member and
      // not a local.
      explicit Reactor(const std::string& reply) : reply_bytes_(reply) { StartRead(&request_); }
      void OnReadDone(bool ok) override {
        // A false value means that the client ended its side without sending a message.
        if (!ok) {
          Finish(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "no request"));
          return;
        }
        grpc::Slice slice(reply_bytes_);
        reply_ = grpc::ByteBuffer(&slice, 1);
        // The buffer must stay valid until the write is done, so it too is a member.
        StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
      }
      // OnDone is the last callback gRPC makes on a reactor, so the object, created with new, can
      // be freed here.
      void OnDone() override { delete this; }

     private:
      std::string reply_bytes_;
      grpc::ByteBuffer request_;
      grpc::ByteBuffer reply_;
    };

    mutable std::mutex mutex_;
    std::string reply_;
    std::vector<std::string> paths_;
  };

  // Declared before the server, so the service is destroyed after the server that uses it.
  Service service_;
  std::unique_ptr<grpc::Server> server_;
  int port_ = 0;
};

class UndecodableReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Error started = server_.Start();
    ASSERT_FALSE(started) << started.text();
    auto conn = ClientConn::Dial(server_.address());
    ASSERT_TRUE(conn.has_value()) << conn.error().text();
    stub_ = v1::NewZorvClient(*conn);
  }

  RawReplyServer server_;
  std::shared_ptr<v1::ZorvClient> stub_;
};

// The control case: well-formed bytes pass through the same server and decode, so the errors in
// the next test come from the bytes.
TEST_F(UndecodableReplyTest, GoodReplyDecodes) {
  v1::GetStateResponse sent;
  sent.set_data("42");
  sent.set_etag("7");
  server_.SetReply(sent.SerializeAsString());

  auto reply = stub_->GetState(CallContext::Background(), v1::GetStateRequest());
  ASSERT_TRUE(reply.has_value()) << reply.error().text();
  EXPECT_EQ(reply->data(), "42");
  EXPECT_EQ(reply->etag(), "7");
  EXPECT_EQ(server_.paths(), std::vector<std::string>{"/zorv.proto.runtime.v1.Zorv/GetState"});
}

TEST_F(UndecodableReplyTest, UndecodableReplyIsAnInternalStatusError) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"length cut short", std::string("\x0a\xff", 2)},
      {"length beyond the end", std::string("\x0a\x05"
                                            "ab",
                                            4)},
      {"invalid wire type", std::string("\x0f", 1)},
      {"text that is not UTF-8", std::string("\x12\x01\xff", 3)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    server_.SetReply(bytes);
    auto reply = stub_->GetState(CallContext::Background(), v1::GetStateRequest());
    ASSERT_FALSE(reply.has_value());
    auto status = FindStatus(reply.error());
    ASSERT_TRUE(status.has_value()) << reply.error().text();
    EXPECT_EQ(status->code, grpc::StatusCode::INTERNAL) << reply.error().text();
    EXPECT_EQ(reply.error().text(),
              "rpc error: code = Internal desc = cannot decode the reply as "
              "zorv.proto.runtime.v1.GetStateResponse");
  }
}

// Memory runs out while the reply is parsed on the caller's thread: an error
// value, and the connection goes on (an exception unwinding through gRPC
// would leave the call unfreed, which the leak check of the sanitizer build
// reports).
TEST_F(UndecodableReplyTest, ReplyThatMemoryRunsOutForIsAResourceExhaustedError) {
#ifndef ZORV_FAILING_NEW
  GTEST_SKIP() << "needs the test's own operator new";
#else
  v1::GetStateResponse sent;
  sent.set_data(std::string(kLarge, 'v'));
  server_.SetReply(sent.SerializeAsString());

  allocations::FailFromSizeOnThisThread(kLarge);
  auto reply = stub_->GetState(CallContext::Background(), v1::GetStateRequest());
  allocations::StopFailingOnThisThread();
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().text(),
            "rpc error: code = ResourceExhausted desc = out of memory decoding the reply as "
            "zorv.proto.runtime.v1.GetStateResponse");

  auto again = stub_->GetState(CallContext::Background(), v1::GetStateRequest());
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_EQ(again->data().size(), kLarge);
#endif
}

}  // namespace
}  // namespace zorv
