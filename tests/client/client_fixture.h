#pragma once

#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/support/status.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sidecar/test_sidecar.h"

#include <zorv/client/client.h>

namespace clienttest {

// Bytes as lower-case hex pairs without separators: "08021002".
inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

// Success, or a failure that shows the error's text.
inline ::testing::AssertionResult Ok(const zorv::Error& err) {
  if (!err) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << err.text();
}

// `got` equals `want` field by field; a failure shows both in text form.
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
inline ::testing::AssertionResult WrapsSidecarDown(const zorv::Error& err,
                                                   const std::string& message) {
  if (!err) return ::testing::AssertionFailure() << "no error";
  const std::string want = message + ": " + kSidecarDownText;
  if (err.text() != want) {
    return ::testing::AssertionFailure()
           << "text \"" << err.text() << "\", want \"" << want << "\"";
  }
  if (!err.has_stack()) return ::testing::AssertionFailure() << "no call stack";
  const auto status = zorv::FindStatus(err);
  if (!status || status->code != grpc::StatusCode::UNAVAILABLE) {
    return ::testing::AssertionFailure() << "the cause's status is not reachable";
  }
  return ::testing::AssertionSuccess();
}

// A test sidecar on a free loopback port and a client of its own for it,
// made with no API token in the environment.
class SidecarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZORV_API_TOKEN");
    ASSERT_FALSE(sidecar.Start()) << "the test sidecar did not start";
    auto created = zorv::client::NewClientWithAddress(sidecar.address());
    ASSERT_TRUE(created) << created.error().text();
    client = *created;
  }

  // The only call of `method` that the sidecar received, or an empty call
  // (and a failure) when there was not exactly one.
  zorv::testing::RecordedCall OnlyCall(std::string_view method) const {
    auto calls = sidecar.Calls(method);
    EXPECT_EQ(calls.size(), 1u) << "calls of " << method;
    return calls.size() == 1 ? calls.front() : zorv::testing::RecordedCall{};
  }

  // The request of that only call, or an empty request.
  template <typename Request>
  Request OnlyRequest(std::string_view method) const {
    const auto call = OnlyCall(method);
    return call.request ? call.As<Request>() : Request{};
  }

  zorv::testing::TestSidecar sidecar;
  std::shared_ptr<zorv::client::Client> client;
  const zorv::CallContext ctx = zorv::CallContext::Background();
};

}  // namespace clienttest
