#pragma once

#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/support/status.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/client.h"
#include "platform/call_context.h"
#include "platform/error.h"
#include "tests/sidecar/test_sidecar.h"

namespace zorv::client {

// A client connected to a fresh test sidecar.
class SidecarClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sidecar.Start());
    auto made = NewClientWithAddress(sidecar.address());
    ASSERT_TRUE(made.has_value()) << made.error().text();
    client = *made;
    client->WithAuthToken("");  // whatever ZORV_API_TOKEN holds
  }

  void TearDown() override {
    if (client) client->Close();
    sidecar.Stop();
  }

  // The one request of `method` that the sidecar received.
  template <typename Request>
  Request OnlyRequest(const std::string& method) const {
    const auto calls = sidecar.Calls(method);
    if (calls.size() != 1) {
      ADD_FAILURE() << method << " received " << calls.size() << " calls, want 1";
      return Request();
    }
    return calls.front().As<Request>();
  }

  testing::TestSidecar sidecar;
  std::shared_ptr<Client> client;
  const CallContext ctx = CallContext::Background();
};

inline ::testing::AssertionResult SameMessage(const google::protobuf::Message& want,
                                              const google::protobuf::Message& got) {
  if (google::protobuf::util::MessageDifferencer::Equals(want, got)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "want {" << want.ShortDebugString() << "}, got {" << got.ShortDebugString() << "}";
}

// The status that the sidecar fails a call with in the failure tests.
inline grpc::Status SidecarDown() { return {grpc::StatusCode::UNAVAILABLE, "sidecar down"}; }
inline constexpr const char* kSidecarDownText = "rpc error: code = Unavailable desc = sidecar down";

// `err` wraps, with a call stack, the sidecar's status under `message`.
inline ::testing::AssertionResult WrapsSidecarDown(const Error& err, const std::string& message) {
  if (!err) return ::testing::AssertionFailure() << "no error";
  const std::string want = message + ": " + kSidecarDownText;
  if (err.text() != want) {
    return ::testing::AssertionFailure()
           << "text \"" << err.text() << "\", want \"" << want << "\"";
  }
  if (!err.has_stack()) return ::testing::AssertionFailure() << "no call stack";
  const auto status = FindStatus(err);
  if (!status || status->code != grpc::StatusCode::UNAVAILABLE) {
    return ::testing::AssertionFailure() << "the cause's status is not reachable";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zorv::client
