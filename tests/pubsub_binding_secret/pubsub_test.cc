/*
 * Tests the two ways to publish an event: one sends bytes as given, the other encodes a value as
 * JSON and marks it with a content type. Both end in the same sidecar method, so a table of
 * operations lets the name checks and the failure test run over each. What was sent is compared as
 * a whole message with one built by hand. Values that cannot be encoded must produce an error and
 * no call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/client/client_fixture.h"

namespace zorv::client {
namespace {

namespace rt = proto::runtime::v1;
using clienttest::SameMessage;
using clienttest::SidecarDown;
using clienttest::WrapsSidecarDown;

struct Order {
  int id;
  std::string item;
};
// The JSON library finds this function by argument-dependent lookup, so it must stay in the
// namespace of Order. Each inner pair starts with a string, which makes the list an object and not
// an array.
void to_json(nlohmann::json& j, const Order& o) { j = {{"id", o.id}, {"item", o.item}}; }

using Publish = std::function<Error(Client&, const CallContext&, const std::string& pubsubName,
                                    const std::string& topicName)>;

struct PublishOperation {
  std::string name;
  Publish publish;
};

// Both publishing operations, the custom-content one publishing `value`.
std::vector<PublishOperation> PublishOperations(const JSONValue& value) {
  // The value is captured by copy because callers may pass a temporary that is gone before the
  // operations run. The client is a parameter, so the table is not tied to one fixture.
  return {
      {"PublishEvent",
       [](Client& c, const CallContext& ctx, const std::string& pubsub, const std::string& topic) {
         return c.PublishEvent(ctx, pubsub, topic, "payload");
       }},
      {"PublishEventfromCustomContent",
       [value](Client& c, const CallContext& ctx, const std::string& pubsub,
               const std::string& topic) {
         return c.PublishEventfromCustomContent(ctx, pubsub, topic, value);
       }},
  };
}

using PublishTest = clienttest::SidecarTest;

TEST_F(PublishTest, ChecksNamesInOrderBeforeAnythingElse) {
  struct Case {
    std::string pubsub, topic, want;
  };
  // With both names empty the error is about the pubsub name, which fixes the order of the two
  // checks.
  const std::vector<Case> cases = {
      {"", "", "pubsubName name required"},
      {"", "orders", "pubsubName name required"},
      {"messages", "", "topic name required"},
  };
  // A value that cannot be encoded shows a check made after encoding.
  const JSONValue unencodable(std::numeric_limits<double>::quiet_NaN());
  for (const auto& op : PublishOperations(unencodable)) {
    for (const auto& c : cases) {
      SCOPED_TRACE(op.name + "(\"" + c.pubsub + "\", \"" + c.topic + "\")");
      const Error err = op.publish(*client, ctx, c.pubsub, c.topic);
      EXPECT_EQ(err.text(), c.want);
      EXPECT_TRUE(err.has_stack());
      // The error starts at the check itself and wraps nothing; an encoding failure would have a
      // cause.
      EXPECT_FALSE(err.cause());
    }
  }
  EXPECT_TRUE(sidecar.Calls().empty());
}

// The names match those the tests publish with. The content type defaults to empty, as expected
// for raw bytes; JSON cases pass theirs.
rt::PublishEventRequest Event(std::string data, std::string contentType = "") {
  rt::PublishEventRequest want;
  want.set_pubsub_name("messages");
  want.set_topic("orders");
  want.set_data(std::move(data));
  want.set_data_content_type(std::move(contentType));
  return want;
}

TEST_F(PublishTest, SendsTheEventAsBuilt) {
  struct Case {
    std::string name;
    std::function<Error()> publish;
    rt::PublishEventRequest want;
  };
  const std::string json = "application/json";
  // The lambdas only run in the loop below, after the record has been cleared, not while the table
  // is being built.
  const std::vector<Case> cases = {
      {"bytes unchanged",
       [&] { return client->PublishEvent(ctx, "messages", "orders", std::string("\x00\xff", 2)); },
       Event(std::string("\x00\xff", 2))},
      {"empty payload: names only",
       [&] { return client->PublishEvent(ctx, "messages", "orders", ""); }, Event("")},
      {"absent value as null",
       [&] { return client->PublishEventfromCustomContent(ctx, "messages", "orders", {}); },
       Event("null", json)},
      {"JSON null",
       [&] {
         return client->PublishEventfromCustomContent(ctx, "messages", "orders",
                                                      JSONValue(nullptr));
       },
       Event("null", json)},
      {"less-than sign escaped",
       [&] {
         return client->PublishEventfromCustomContent(ctx, "messages", "orders", JSONValue("a<b"));
       },
       Event(R"("a\u003cb")", json)},
      {"compact, keys sorted",
       [&] {
         // The inner list starts with a boolean, so it becomes an array, while the outer pairs
         // become an object. Its keys are given as b, a and must come out as a, b.
         return client->PublishEventfromCustomContent(
             ctx, "messages", "orders", JSONValue(nlohmann::json{{"b", 1}, {"a", {true, "x"}}}));
       },
       Event(R"({"a":[true,"x"],"b":1})", json)},
      {"any type with to_json",
       [&] {
         // The order is passed directly and turned into JSON through to_json above.
         return client->PublishEventfromCustomContent(ctx, "messages", "orders", Order{7, "tea"});
       },
       Event(R"({"id":7,"item":"tea"})", json)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing leaves a single request on record for the comparison to pick up.
    sidecar.ClearCalls();
    const Error err = c.publish();
    ASSERT_FALSE(err) << err.text();
    EXPECT_TRUE(SameMessage(c.want, OnlyRequest<rt::PublishEventRequest>("PublishEvent")));
  }
}

TEST_F(PublishTest, ValueThatCannotBeEncodedIsNotSent) {
  // JSON has no notation for infinity, so encoding has to fail.
  const Error err = client->PublishEventfromCustomContent(
      ctx, "messages", "orders", JSONValue(std::numeric_limits<double>::infinity()));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "error serializing input struct");
  ASSERT_TRUE(err.cause());
  // message() gives only the outer part, while text() appends the cause after a colon.
  EXPECT_EQ(err.text(), "error serializing input struct: " + err.cause().text());
  // Unlike the name checks, this error is expected to carry no call stack.
  EXPECT_FALSE(err.has_stack());
  EXPECT_TRUE(sidecar.Calls().empty());
}

TEST_F(PublishTest, FailedCallNamesTheTopic) {
  // One setting covers both operations, as the custom-content one also arrives as PublishEvent.
  sidecar.FailWith("PublishEvent", SidecarDown());
  for (const auto& op : PublishOperations(JSONValue("x"))) {
    SCOPED_TRACE(op.name);
    const Error err = op.publish(*client, ctx, "messages", "orders");
    // The text names the topic but not the pubsub, and it is the same for both operations.
    EXPECT_TRUE(WrapsSidecarDown(err, "error publishing event unto orders topic"));
  }
}

}  // namespace
}  // namespace zorv::client
