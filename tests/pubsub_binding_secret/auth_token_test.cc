/*
 * Calls six client operations after setting an auth token and checks that the token reaches the
 * sidecar with each. The calls use a context that already carries trace metadata, which the
 * token's metadata must replace. A table pairs each operation with the sidecar method it ends up
 * in, and one loop runs them all.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/client/client_fixture.h"

namespace zorv::client {
namespace {

namespace rt = proto::runtime::v1;

using AuthTokenTest = clienttest::SidecarTest;

TEST_F(AuthTokenTest, EveryOperationSendsTheToken) {
  sidecar.SetReply("InvokeBinding", rt::InvokeBindingResponse());
  sidecar.SetReply("GetSecret", rt::GetSecretResponse());
  sidecar.SetReply("GetBulkSecret", rt::GetBulkSecretResponse());
  // The token is set once on the client and is expected on all the calls that follow.
  client->WithAuthToken("t0ken");
  const InvokeBindingRequest in{.Name = "store", .Operation = "create", .Data = {}, .Metadata = {}};
  // The caller's metadata is hidden by the token's.
  const CallContext traced = ctx.WithOutgoingMetadata({{"traceparent", "00-abc-01"}});

  struct Case {
    std::string operation, method;
    // Operations that return an Error are negated, since an Error is true on failure; the others
    // return a result and are asked for has_value().
    std::function<bool()> call;  // true on success
  };
  const std::vector<Case> cases = {
      {"PublishEvent", "PublishEvent",
       [&] { return !client->PublishEvent(traced, "messages", "orders", "x"); }},
      {"PublishEventfromCustomContent", "PublishEvent",
       [&] {
         return !client->PublishEventfromCustomContent(traced, "messages", "orders", JSONValue(1));
       }},
      {"InvokeBinding", "InvokeBinding",
       [&] { return client->InvokeBinding(traced, &in).has_value(); }},
      {"InvokeOutputBinding", "InvokeBinding",
       [&] { return !client->InvokeOutputBinding(traced, &in); }},
      {"GetSecret", "GetSecret",
       [&] { return client->GetSecret(traced, "vault", "db", {}).has_value(); }},
      {"GetBulkSecret", "GetBulkSecret",
       [&] { return client->GetBulkSecret(traced, "vault", {}).has_value(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    // Six operations share four methods, PublishEvent and InvokeBinding serving two each. Without
    // clearing, the second user of a method would find two calls instead of one.
    sidecar.ClearCalls();
    ASSERT_TRUE(c.call());
    const auto calls = sidecar.Calls(c.method);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front().Metadata("zorv-api-token"), "t0ken");
    EXPECT_EQ(calls.front().Metadata("traceparent"), std::nullopt);
  }
}

}  // namespace
}  // namespace zorv::client
