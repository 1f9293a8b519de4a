/*
 * Tests the two ways to invoke a binding: one returns the reply as an event, the other only an
 * error. Invalid invocations must be refused before anything is sent, valid ones must arrive
 * unchanged, and sidecar failures must come back wrapped with the binding's name and operation.
 * Most tests run both operations on the same input, because the second reports the first's error
 * under a prefix of its own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/client/client_fixture.h"

namespace zorv::client {
namespace {

namespace rt = proto::runtime::v1;
using clienttest::SameMessage;
using clienttest::SidecarDown;
using clienttest::WrapsSidecarDown;

using BindingTest = clienttest::SidecarTest;

// The operations take a pointer to the invocation, so callers keep the result in a local that
// outlives the call.
InvokeBindingRequest CreateInStore() {
  return {.Name = "store", .Operation = "create", .Data = {}, .Metadata = {}};
}

TEST_F(BindingTest, ChecksTheInvocationInOrder) {
  struct Case {
    std::string name;
    // An empty optional stands for a null invocation pointer.
    std::optional<InvokeBindingRequest> in;
    std::string want;
  };
  // The second case lacks both fields and expects the message about the name, which shows that the
  // name is checked before the operation.
  const std::vector<Case> cases = {
      {"no invocation", std::nullopt, "binding invocation required"},
      {"no name, no operation", InvokeBindingRequest{}, "binding invocation name required"},
      {"no name",
       InvokeBindingRequest{.Name = "", .Operation = "create", .Data = "d", .Metadata = {}},
       "binding invocation name required"},
      {"no operation",
       InvokeBindingRequest{.Name = "store", .Operation = "", .Data = {}, .Metadata = {}},
       "binding invocation operation required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer refers into the table, which outlives both calls.
    const InvokeBindingRequest* in = c.in ? &*c.in : nullptr;

    const auto event = client->InvokeBinding(ctx, in);
    ASSERT_FALSE(event.has_value());
    EXPECT_EQ(event.error().text(), c.want);
    EXPECT_TRUE(event.error().has_stack());

    const Error err = client->InvokeOutputBinding(ctx, in);
    // A null invocation, for example, gives "error invoking output binding: binding invocation
    // required".
    EXPECT_EQ(err.text(), "error invoking output binding: " + c.want);
    EXPECT_TRUE(err.has_stack());
  }
  // Checked once after the loop, this covers both operations in all four cases.
  EXPECT_TRUE(sidecar.Calls().empty());
}

TEST_F(BindingTest, SendsTheInvocationUnchanged) {
  sidecar.SetReply("InvokeBinding", rt::InvokeBindingResponse());
  // The explicit length of 2 keeps the leading zero byte, which would otherwise end the string and
  // leave the data empty.
  const InvokeBindingRequest in{.Name = "store",
                                .Operation = "create",
                                .Data = std::string("\x00\x01", 2),
                                .Metadata = {{"ttl", "60"}, {"path", "/a"}}};
  ASSERT_TRUE(client->InvokeBinding(ctx, &in).has_value());

  rt::InvokeBindingRequest want;
  want.set_name("store");
  want.set_operation("create");
  want.set_data(std::string("\x00\x01", 2));
  (*want.mutable_metadata())["ttl"] = "60";
  (*want.mutable_metadata())["path"] = "/a";
  // Whole messages are compared, so an extra or missing field fails too; the order of the metadata
  // entries does not matter.
  EXPECT_TRUE(SameMessage(want, OnlyRequest<rt::InvokeBindingRequest>("InvokeBinding")));
}

TEST_F(BindingTest, ReturnsTheReplyAsAnEvent) {
  rt::InvokeBindingResponse full;
  full.set_data("created");
  (*full.mutable_metadata())["id"] = "42";
  struct Case {
    std::string name;
    rt::InvokeBindingResponse reply;
    BindingEvent want;
  };
  // A reply with neither data nor metadata is still a success and gives an event with both parts
  // empty.
  const std::vector<Case> cases = {
      {"data and metadata", full, {.Data = "created", .Metadata = {{"id", "42"}}}},
      {"neither data nor metadata", rt::InvokeBindingResponse(), {}},
  };
  const InvokeBindingRequest in = CreateInStore();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sidecar.SetReply("InvokeBinding", c.reply);
    const auto event = client->InvokeBinding(ctx, &in);
    ASSERT_TRUE(event.has_value()) << event.error().text();
    EXPECT_EQ(event->Data, c.want.Data);
    EXPECT_EQ(event->Metadata, c.want.Metadata);

    // This form discards the event, so success shows only as an Error that is false.
    EXPECT_FALSE(client->InvokeOutputBinding(ctx, &in));
  }
}

TEST_F(BindingTest, FailedCallNamesBindingAndOperation) {
  // One setting fails both calls below, since both operations use the same sidecar method.
  sidecar.FailWith("InvokeBinding", SidecarDown());
  const InvokeBindingRequest in = CreateInStore();

  const auto event = client->InvokeBinding(ctx, &in);
  ASSERT_FALSE(event.has_value());
  EXPECT_TRUE(WrapsSidecarDown(event.error(), "error invoking binding store/create"));

  const Error err = client->InvokeOutputBinding(ctx, &in);
  // Both prefixes must appear, the outer one first, and the status must still be reachable beneath
  // them.
  EXPECT_TRUE(
      WrapsSidecarDown(err, "error invoking output binding: error invoking binding store/create"));
}

}  // namespace
}  // namespace zorv::client
