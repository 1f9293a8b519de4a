/*
 * Provides helpers for tests that compare protobuf messages and check how a sidecar failure is
 * reported. One function supplies the status to fail a call with, and another checks that an error
 * wraps that same status. Both checks return an assertion result that explains a mismatch, for use
 * within EXPECT_TRUE.
 */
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
#include "tests/client/client_fixture.h"
#include "tests/sidecar/test_sidecar.h"

namespace zorv::client {

// A client connected to a fresh test sidecar.
using SidecarClientTest = clienttest::SidecarTest;

// Fields are compared one by one, so both messages should be of the same type; a mismatch prints
// both.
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
// Repeats the code and the message of the status above in text form, so the two must change
// together.
inline constexpr const char* kSidecarDownText = "rpc error: code = Unavailable desc = sidecar down";

// `err` wraps, with a call stack, the sidecar's status under `message`.
inline ::testing::AssertionResult WrapsSidecarDown(const Error& err, const std::string& message) {
  // An Error that is false means success, which is a mismatch here.
  if (!err) return ::testing::AssertionFailure() << "no error";
  // For the message "m" the text must be "m: rpc error: code = Unavailable desc = sidecar down".
  const std::string want = message + ": " + kSidecarDownText;
  if (err.text() != want) {
    return ::testing::AssertionFailure()
           << "text \"" << err.text() << "\", want \"" << want << "\"";
  }
  if (!err.has_stack()) return ::testing::AssertionFailure() << "no call stack";
  // Equal text does not prove that the cause was kept, since it could have been copied into a
  // plain message; callers need the status itself.
  const auto status = FindStatus(err);
  if (!status || status->code != grpc::StatusCode::UNAVAILABLE) {
    return ::testing::AssertionFailure() << "the cause's status is not reachable";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zorv::client
