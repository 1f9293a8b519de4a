#include <grpcpp/support/status.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/client/client_fixture.h"

#include <zorv/client/client.h>

namespace {

using namespace zorv::client;
using clienttest::Hex;
namespace common = zorv::proto::common::v1;
namespace runtime = zorv::proto::runtime::v1;

// JSON has no number for NaN, so content that holds it fails in the encoder; some cases use it to
// show whether encoding was reached.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A sidecar whose InvokeService answers with an empty reply unless a test
// sets another.
class InvokeTest : public clienttest::SidecarTest {
 protected:
  void SetUp() override {
    SidecarTest::SetUp();
    sidecar.SetReply("InvokeService", common::InvokeResponse());
  }

  // The invocation that the sidecar received.
  common::InvokeRequest SentMessage() const {
    // The sent message is returned as a copy, since req ends with this function. The checks here
    // do not stop the caller: if the message were absent, message() would give an empty default
    // and the caller's comparisons would go on with that.
    const auto req = OnlyRequest<runtime::InvokeServiceRequest>("InvokeService");
    EXPECT_EQ(req.id(), "app");
    EXPECT_TRUE(req.has_message());
    return req.message();
  }
};

// --- Argument checks -----------------------------------------------------------

struct CheckCase {
  std::string name;
  std::function<Result<std::string>(Client&, const zorv::CallContext&)> call;
  std::string want_text;
  std::string want_cause;  // empty: a plain error
  bool want_stack;
};

// GoogleTest finds this through the argument's namespace and prints the case name in failures
// instead of the bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class InvokeCheckTest : public InvokeTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(InvokeCheckTest, FailsBeforeAnythingIsSent) {
  const auto& c = GetParam();
  auto got = c.call(*client, ctx);
  ASSERT_FALSE(got) << "sent and got " << Hex(*got);
  const zorv::Error& err = got.error();
  EXPECT_EQ(err.text(), c.want_text);
  // A plain error's cause is an empty error with the text "", so this one comparison covers errors
  // with and without a cause.
  EXPECT_EQ(err.cause().text(), c.want_cause);
  EXPECT_EQ(err.has_stack(), c.want_stack);
  EXPECT_TRUE(sidecar.Calls("InvokeService").empty());
}

const DataContent kContent{"hi", "text/plain"};

// A type whose `to_json` throws: the failure comes back as an error value.
struct Unconvertible {};
// nlohmann finds this by argument-dependent lookup when the struct is turned into JSON. The case
// below expects the text that a discarded JSON value gets, not the words of the exception.
void to_json(nlohmann::json&, const Unconvertible&) { throw std::runtime_error("no JSON form"); }

// Several cases break two rules at once, and the expected text shows which check runs first: the
// method name comes before the content type, and the content type before both the presence and the
// encoding of the content.
INSTANTIATE_TEST_SUITE_P(
    Order, InvokeCheckTest,
    ::testing::Values(
        CheckCase{"MethodAllEmpty",
                  [](Client& c, const auto& ctx) { return c.InvokeMethod(ctx, "", "", ""); },
                  "missing required parameter: appID", "appID", true},
        CheckCase{"MethodOnlyAppID",
                  [](Client& c, const auto& ctx) { return c.InvokeMethod(ctx, "app", "", ""); },
                  "missing required parameter: methodName", "methodName", true},
        CheckCase{"MethodNoVerb",
                  [](Client& c, const auto& ctx) { return c.InvokeMethod(ctx, "app", "m", ""); },
                  "missing required parameter: verb", "verb", true},
        CheckCase{"ContentNoAppIDWithContent",
                  [](Client& c, const auto& ctx) {
                    return c.InvokeMethodWithContent(ctx, "", "m", "get", &kContent);
                  },
                  "missing required parameter: appID", "appID", true},
        CheckCase{"ContentNoVerbBeforeNoContent",
                  [](Client& c, const auto& ctx) {
                    return c.InvokeMethodWithContent(ctx, "app", "m", "", nullptr);
                  },
                  "missing required parameter: verb", "verb", true},
        CheckCase{"ContentAbsent",
                  [](Client& c, const auto& ctx) {
                    return c.InvokeMethodWithContent(ctx, "app", "m", "get", nullptr);
                  },
                  "content required", "", true},
        CheckCase{"CustomNoMethodName",
                  [](Client& c, const auto& ctx) {
                    return c.InvokeMethodWithCustomContent(ctx, "app", "", "get", "", JSONValue{});
                  },
                  "missing required parameter: methodName", "methodName", true},
        CheckCase{"CustomNoContentTypeBeforeEncoding",
                  [](Client& c, const auto& ctx) {
                    return c.InvokeMethodWithCustomContent(ctx, "app", "m", "get", "",
                                                           JSONValue(kNaN));
                  },
                  "content type required", "", true},
        CheckCase{"CustomNoContentTypeBeforeNoContent",
                  [](Client& c, const auto& ctx) {
                    return c.InvokeMethodWithCustomContent(ctx, "app", "m", "get", "", JSONValue{});
                  },
                  "content type required", "", true},
        CheckCase{"CustomContentAbsent",
                  [](Client& c, const auto& ctx) {
                    // JSONValue{} stands for no content at all; JSONValue(nullptr) is a value and
                    // goes out as null, as a payload case below shows.
                    return c.InvokeMethodWithCustomContent(ctx, "app", "m", "get",
                                                           "application/json", JSONValue{});
                  },
                  "content required", "", true},
        CheckCase{"CustomNotEncodable",
                  [](Client& c, const auto& ctx) {
                    // The outer text is the client's message, a colon and the encoder's error; the
                    // encoder's error alone stays reachable as the cause.
                    return c.InvokeMethodWithCustomContent(ctx, "app", "m", "get",
                                                           "application/json",
                                                           JSONValue(nlohmann::json{{"n", kNaN}}));
                  },
                  "error serializing input struct: unsupported value: NaN",
                  "unsupported value: NaN", false},
        CheckCase{"CustomToJSONThrows",
                  [](Client& c, const auto& ctx) {
                    return c.InvokeMethodWithCustomContent(ctx, "app", "m", "get",
                                                           "application/json", Unconvertible{});
                  },
                  "error serializing input struct: unsupported value: discarded",
                  "unsupported value: discarded", false}),
    [](const auto& param_info) { return param_info.param.name; });

// --- Method, query string and verb --------------------------------------------

struct RouteCase {
  std::string methodName;
  std::string verb;
  std::string want_method;
  common::HTTPExtension_Verb want_verb;
  std::string want_query;
};

TEST_F(InvokeTest, SplitsTheMethodNameAndMapsTheVerb) {
  // The argument check sees the whole name before the split, so "?Q" passes and sends an empty
  // method with the query Q. "none" and "PATCH" both give the verb NONE, but "none" is a known
  // name and keeps Q, while the unknown "PATCH" loses it.
  const std::vector<RouteCase> cases = {
      {"M?Q", "get", "M", common::HTTPExtension_Verb_GET, "Q"},
      {"M?Q", "Post", "M", common::HTTPExtension_Verb_POST, "Q"},
      {"M?Q", "PATCH", "M", common::HTTPExtension_Verb_NONE, ""},
      {"M?Q", "none", "M", common::HTTPExtension_Verb_NONE, "Q"},
      {"M", "delete", "M", common::HTTPExtension_Verb_DELETE, ""},
      {"M?A?B", "get", "M", common::HTTPExtension_Verb_GET, "A?B"},
      {"M?", "put", "M", common::HTTPExtension_Verb_PUT, ""},
      {"?Q", "trace", "", common::HTTPExtension_Verb_TRACE, "Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.methodName + " " + c.verb);
    // The sidecar keeps its record between rounds, and SentMessage needs exactly one call in it.
    sidecar.ClearCalls();
    auto got = client->InvokeMethod(ctx, "app", c.methodName, c.verb);
    ASSERT_TRUE(got) << got.error().text();
    const common::InvokeRequest sent = SentMessage();
    EXPECT_EQ(sent.method(), c.want_method);
    EXPECT_TRUE(sent.has_http_extension());  // present even when empty
    EXPECT_EQ(sent.http_extension().verb(), c.want_verb);
    EXPECT_EQ(sent.http_extension().querystring(), c.want_query);
  }
}

TEST_F(InvokeTest, UnknownVerbSendsAnEmptyExtension) {
  ASSERT_TRUE(client->InvokeMethod(ctx, "app", "m?q", "PATCH"));
  auto call = OnlyCall("InvokeService");
  ASSERT_TRUE(call.request);
  // Comparing the whole serialized request also catches a field that should not be there, which
  // the checks of single fields elsewhere would let pass.
  EXPECT_EQ(Hex(call.request->SerializeAsString()), "0a036170701a050a016d2200");
}

// --- Payload ------------------------------------------------------------------

struct Order {
  int id;
  std::string note;
};

// Each inner pair starts with a string, so nlohmann reads the list as an object rather than an
// array. Here note comes before id, but the encoded text has id first, because keys are written in
// byte order.
void to_json(nlohmann::json& j, const Order& o) { j = {{"note", o.note}, {"id", o.id}}; }

struct PayloadCase {
  std::string name;
  std::function<Result<std::string>(Client&, const zorv::CallContext&)> call;
  // Tells a data field that is absent from one that is present with an empty value.
  bool want_data;
  std::string want_value;
  std::string want_content_type;
};

void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

class InvokePayloadTest : public InvokeTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(InvokePayloadTest, SendsThePayloadAsAnAnyWithoutTypeURL) {
  const auto& c = GetParam();
  auto got = c.call(*client, ctx);
  ASSERT_TRUE(got) << got.error().text();
  const common::InvokeRequest sent = SentMessage();
  EXPECT_EQ(sent.method(), "m");
  EXPECT_EQ(sent.http_extension().verb(), common::HTTPExtension_Verb_POST);
  EXPECT_EQ(sent.has_data(), c.want_data);
  // When data is absent, data() gives an empty default message, so these two checks also hold for
  // the case without a payload.
  EXPECT_EQ(sent.data().type_url(), "");
  EXPECT_EQ(sent.data().value(), c.want_value);
  EXPECT_EQ(sent.content_type(), c.want_content_type);
}

// A pointer to this counts as content although both fields are empty; only a null pointer means
// that there is none.
const DataContent kEmptyContent{"", ""};
// The explicit length keeps the zero byte; built from the literal alone, the string would end
// before it and be empty.
const DataContent kBinaryContent{std::string("\x00\xff", 2), "application/octet-stream"};

INSTANTIATE_TEST_SUITE_P(
    Kinds, InvokePayloadTest,
    ::testing::Values(
        PayloadCase{
            "NoneForInvokeMethod",
            [](Client& c, const auto& ctx) { return c.InvokeMethod(ctx, "app", "m", "post"); },
            false, "", ""},
        PayloadCase{"EmptyContentPresentButEmpty",
                    [](Client& c, const auto& ctx) {
                      return c.InvokeMethodWithContent(ctx, "app", "m", "post", &kEmptyContent);
                    },
                    true, "", ""},
        PayloadCase{"BytesAndContentType",
                    [](Client& c, const auto& ctx) {
                      return c.InvokeMethodWithContent(ctx, "app", "m", "post", &kBinaryContent);
                    },
                    true, std::string("\x00\xff", 2), "application/octet-stream"},
        PayloadCase{"JSONStringEscaped",
                    [](Client& c, const auto& ctx) {
                      // The content type only labels the payload: even under text/plain the string
                      // goes out as JSON, with its quotes and with the less-than sign escaped.
                      return c.InvokeMethodWithCustomContent(ctx, "app", "m", "post", "text/plain",
                                                             JSONValue("a<b"));
                    },
                    true, R"("a\u003cb")", "text/plain"},
        PayloadCase{"JSONNull",
                    [](Client& c, const auto& ctx) {
                      return c.InvokeMethodWithCustomContent(
                          ctx, "app", "m", "post", "application/json", JSONValue(nullptr));
                    },
                    true, "null", "application/json"},
        PayloadCase{"RecordWithToJSON",
                    [](Client& c, const auto& ctx) {
                      return c.InvokeMethodWithCustomContent(
                          ctx, "app", "m", "post", "application/x-anything", Order{7, "a&b"});
                    },
                    true, R"({"id":7,"note":"a\u0026b"})", "application/x-anything"}),
    [](const auto& param_info) { return param_info.param.name; });

// --- Reply and failures ---------------------------------------------------------

TEST_F(InvokeTest, ReturnsTheValueOfTheReplyData) {
  struct Case {
    std::string name;
    common::InvokeResponse reply;
    std::string want;
  };
  common::InvokeResponse no_data;
  no_data.set_content_type("text/plain");
  common::InvokeResponse empty_data;
  // Asking for the mutable field is enough to make data present, with an empty value; absent and
  // empty data must both give an empty string, not an error.
  empty_data.mutable_data();
  common::InvokeResponse full;
  full.mutable_data()->set_type_url("type.example/ignored");
  // Five bytes, the last of them zero, to show that the result is not cut at a zero byte. The type
  // URL and the content type of the reply do not show in it.
  full.mutable_data()->set_value(std::string("pong\x00", 5));
  full.set_content_type("application/json");
  const std::vector<Case> cases = {
      {"no data", no_data, ""},
      {"empty data", empty_data, ""},
      {"data with type URL", full, std::string("pong\x00", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sidecar.SetReply("InvokeService", c.reply);
    auto got = client->InvokeMethodWithContent(ctx, "app", "m", "get", &kContent);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST_F(InvokeTest, FailedCallGivesTheStatusErrorUnchanged) {
  sidecar.FailWith("InvokeService", grpc::Status(grpc::StatusCode::NOT_FOUND, "no such app"));
  const std::vector<std::function<Result<std::string>()>> calls = {
      [&] { return client->InvokeMethod(ctx, "app", "m", "get"); },
      [&] { return client->InvokeMethodWithContent(ctx, "app", "m", "get", &kContent); },
      [&] {
        return client->InvokeMethodWithCustomContent(ctx, "app", "m", "get", "application/json",
                                                     JSONValue(1));
      },
  };
  for (const auto& call : calls) {
    auto got = call();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "rpc error: code = NotFound desc = no such app");
    ASSERT_TRUE(got.error().status().has_value());
    EXPECT_EQ(got.error().status()->code, grpc::StatusCode::NOT_FOUND);
    // No cause means that the client added no message of its own around the status error.
    EXPECT_FALSE(got.error().cause());
  }
  // One request for each call: none failed before it was sent, and none was repeated.
  EXPECT_EQ(sidecar.Calls("InvokeService").size(), calls.size());
}

TEST_F(InvokeTest, UnreachableSidecarGivesTheChannelError) {
  sidecar.Stop();
  auto got = client->InvokeMethod(ctx, "app", "m", "get");
  ASSERT_FALSE(got);
  // Only the start is compared, since the description is the transport's own wording and can vary.
  EXPECT_TRUE(got.error().text().starts_with("rpc error: code = Unavailable desc = "))
      << got.error().text();
  EXPECT_FALSE(got.error().cause());
}

TEST_F(InvokeTest, SendsTheAPIToken) {
  client->WithAuthToken("secret");
  ASSERT_TRUE(client->InvokeMethod(ctx, "app", "m", "get"));
  EXPECT_EQ(OnlyCall("InvokeService").Metadata("zorv-api-token"), "secret");
}

}  // namespace
