// The service stub over a fake connection: one unary call per method, on the
// method's full path, with the caller's request, context and options as they
// are; the connection's error comes back unchanged and without a reply.

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/message.h>
#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/api/hex.h"

#include <zorv/platform/call_context.h>
#include <zorv/platform/client_conn.h>
#include <zorv/platform/error.h>
#include <zorv/proto/runtime/v1/zorv_client.h>

namespace {

namespace pb = google::protobuf;
namespace runtime = zorv::proto::runtime::v1;
using apitest::Bytes;
using apitest::Hex;
using zorv::CallContext;
using zorv::CallOptions;
using zorv::Error;

// Records every call; fills the reply with `reply_bytes`, then returns `result`.
class FakeConn final : public zorv::ClientConnInterface {
 public:
  // The pointers are kept to compare identity: a copy of the context, request or options made on
  // the way would have another address. They stay usable because the fixture owns the objects and
  // outlives the call. The reply is described by type name and size as they were on entry.
  struct Call {
    const CallContext* ctx;
    std::string method;
    const pb::MessageLite* request;
    std::string reply_type;
    std::size_t reply_size_on_entry;
    const CallOptions* opts;
  };

  // The order matters: the call is recorded before the reply is filled, so reply_size_on_entry
  // shows what the stub passed in. The reply is filled even when result holds an error, which lets
  // a test check that a partly filled reply is not handed out.
  Error Invoke(const CallContext& ctx, const std::string& method, const pb::MessageLite& request,
               pb::MessageLite& reply, const CallOptions& opts) override {
    calls.push_back({&ctx, method, &request, reply.GetTypeName(), reply.ByteSizeLong(), &opts});
    // Merging adds to what the reply already holds, and with empty reply_bytes it succeeds and
    // changes nothing.
    EXPECT_TRUE(reply.MergeFromString(reply_bytes));
    return result;
  }

  std::vector<Call> calls;
  std::string reply_bytes;
  // Left at its default this means success; a test that wants a failing connection assigns an
  // error first.
  Error result;
};

// What a stub method gave back.
struct Outcome {
  // The reply types differ from method to method, so a reply is reduced to its type name and bytes
  // to give every case the same result type. Both strings stay empty when there is no reply, and
  // error stays at its default when there is one.
  bool has_reply = false;
  std::string reply_type;
  std::string reply_bytes;
  Error error;
};

// Declared but not defined, so a method whose signature does not fit the specialization below
// fails to compile instead of getting a wrong request type.
template <typename Method>
struct MethodTypes;

// Matches a pointer to a member function and deduces Request from its second parameter, which
// saves naming the type again in each row of the table.
template <typename Reply, typename Request>
struct MethodTypes<runtime::Result<Reply> (runtime::ZorvClient::*)(
    const CallContext&, const Request&, const CallOptions&)> {
  using RequestType = Request;
};

// One row of the method table, with the concrete message types hidden behind two function pointers
// so that all rows share a type and can be test parameters.
struct StubCase {
  std::string path;
  std::string request_type;
  std::string reply_type;
  std::unique_ptr<pb::Message> (*new_request)();
  Outcome (*call)(runtime::ZorvClient&, const CallContext&, const pb::Message&, const CallOptions&);
};

void PrintTo(const StubCase& c, std::ostream* os) { *os << c.path; }

// The method is a template argument and not a function argument, so the lambdas below capture
// nothing and convert to the plain function pointers in StubCase.
template <auto Method>
StubCase Case(std::string path, std::string request_type, std::string reply_type) {
  using Request = typename MethodTypes<decltype(Method)>::RequestType;
  return {
      std::move(path),
      std::move(request_type),
      std::move(reply_type),
      [] { return std::unique_ptr<pb::Message>(std::make_unique<Request>()); },
      [](runtime::ZorvClient& stub, const CallContext& ctx, const pb::Message& in,
         const CallOptions& opts) {
        // The downcast is valid only for a request made by new_request of the same row; the
        // fixture takes both from one parameter.
        auto result = (stub.*Method)(ctx, static_cast<const Request&>(in), opts);
        Outcome out;
        out.has_reply = result.has_value();
        if (result) {
          out.reply_type = result->GetTypeName();
          out.reply_bytes = result->SerializeAsString();
        } else {
          out.error = result.error();
        }
        return out;
      },
  };
}

const std::string kRuntime = "zorv.proto.runtime.v1.";
const std::string kEmpty = "google.protobuf.Empty";

// The paths are written out in full and not built with ZorvMethodPath, so they can serve as an
// independent check of it. The rows follow the service's declaration order, because the coverage
// test at the end compares them by index.
std::vector<StubCase> StubCases() {
  using C = runtime::ZorvClient;
  const std::string& r = kRuntime;
  return {
      Case<&C::InvokeService>("/zorv.proto.runtime.v1.Zorv/InvokeService",
                              r + "InvokeServiceRequest", "zorv.proto.common.v1.InvokeResponse"),
      Case<&C::GetState>("/zorv.proto.runtime.v1.Zorv/GetState", r + "GetStateRequest",
                         r + "GetStateResponse"),
      Case<&C::GetBulkState>("/zorv.proto.runtime.v1.Zorv/GetBulkState", r + "GetBulkStateRequest",
                             r + "GetBulkStateResponse"),
      Case<&C::SaveState>("/zorv.proto.runtime.v1.Zorv/SaveState", r + "SaveStateRequest", kEmpty),
      Case<&C::DeleteState>("/zorv.proto.runtime.v1.Zorv/DeleteState", r + "DeleteStateRequest",
                            kEmpty),
      Case<&C::DeleteBulkState>("/zorv.proto.runtime.v1.Zorv/DeleteBulkState",
                                r + "DeleteBulkStateRequest", kEmpty),
      Case<&C::ExecuteStateTransaction>("/zorv.proto.runtime.v1.Zorv/ExecuteStateTransaction",
                                        r + "ExecuteStateTransactionRequest", kEmpty),
      Case<&C::PublishEvent>("/zorv.proto.runtime.v1.Zorv/PublishEvent", r + "PublishEventRequest",
                             kEmpty),
      Case<&C::InvokeBinding>("/zorv.proto.runtime.v1.Zorv/InvokeBinding",
                              r + "InvokeBindingRequest", r + "InvokeBindingResponse"),
      Case<&C::GetSecret>("/zorv.proto.runtime.v1.Zorv/GetSecret", r + "GetSecretRequest",
                          r + "GetSecretResponse"),
      Case<&C::GetBulkSecret>("/zorv.proto.runtime.v1.Zorv/GetBulkSecret",
                              r + "GetBulkSecretRequest", r + "GetBulkSecretResponse"),
      Case<&C::RegisterActorTimer>("/zorv.proto.runtime.v1.Zorv/RegisterActorTimer",
                                   r + "RegisterActorTimerRequest", kEmpty),
      Case<&C::UnregisterActorTimer>("/zorv.proto.runtime.v1.Zorv/UnregisterActorTimer",
                                     r + "UnregisterActorTimerRequest", kEmpty),
      Case<&C::RegisterActorReminder>("/zorv.proto.runtime.v1.Zorv/RegisterActorReminder",
                                      r + "RegisterActorReminderRequest", kEmpty),
      Case<&C::UnregisterActorReminder>("/zorv.proto.runtime.v1.Zorv/UnregisterActorReminder",
                                        r + "UnregisterActorReminderRequest", kEmpty),
      Case<&C::GetActorState>("/zorv.proto.runtime.v1.Zorv/GetActorState",
                              r + "GetActorStateRequest", r + "GetActorStateResponse"),
      Case<&C::ExecuteActorStateTransaction>(
          "/zorv.proto.runtime.v1.Zorv/ExecuteActorStateTransaction",
          r + "ExecuteActorStateTransactionRequest", kEmpty),
      Case<&C::InvokeActor>("/zorv.proto.runtime.v1.Zorv/InvokeActor", r + "InvokeActorRequest",
                            r + "InvokeActorResponse"),
      Case<&C::GetMetadata>("/zorv.proto.runtime.v1.Zorv/GetMetadata", kEmpty,
                            r + "GetMetadataResponse"),
      Case<&C::SetMetadata>("/zorv.proto.runtime.v1.Zorv/SetMetadata", r + "SetMetadataRequest",
                            kEmpty),
      Case<&C::Shutdown>("/zorv.proto.runtime.v1.Zorv/Shutdown", kEmpty, kEmpty),
  };
}

// Field 15 as a varint: a field that no reply declares, kept as unknown bytes.
const std::string kPartialReply = Bytes("78 01");

class StubMethodTest : public ::testing::TestWithParam<StubCase> {
 protected:
  // Passes the fixture's own members, so the tests can compare their addresses with those that the
  // connection recorded.
  Outcome CallStub() { return GetParam().call(*stub, ctx, *request, opts); }

  // Members are initialized in the order of declaration, and the stub needs the connection, so
  // conn has to stay above it. GoogleTest builds a new fixture for each test, so every test starts
  // with no recorded calls.
  std::shared_ptr<FakeConn> conn = std::make_shared<FakeConn>();
  std::shared_ptr<runtime::ZorvClient> stub = runtime::NewZorvClient(conn);
  // Context and options are deliberately not empty: one metadata pair here and two options that do
  // nothing below.
  CallContext ctx = CallContext::Background().WithOutgoingMetadata({{"k", "v"}});
  std::unique_ptr<pb::Message> request = GetParam().new_request();
  CallOptions opts = {[](grpc::ClientContext&) {}, [](grpc::ClientContext&) {}};
};

TEST_P(StubMethodTest, MakesOneCallOnItsPathWithRequestContextAndOptionsAsGiven) {
  Outcome out = CallStub();
  ASSERT_EQ(conn->calls.size(), 1u);
  const FakeConn::Call& call = conn->calls[0];
  EXPECT_EQ(call.method, GetParam().path);
  // An address comparison, stricter than equal content: the request has to arrive without being
  // copied.
  EXPECT_EQ(call.request, request.get());
  EXPECT_EQ(request->GetTypeName(), GetParam().request_type);
  EXPECT_EQ(call.ctx, &ctx);
  EXPECT_EQ(call.opts, &opts);
  EXPECT_EQ(call.reply_type, GetParam().reply_type);
  EXPECT_EQ(call.reply_size_on_entry, 0u);
  EXPECT_TRUE(out.has_reply);
}

// With nothing merged into it, the reply must still be present, of the right type, and serialize
// to no bytes.
TEST_P(StubMethodTest, GivesAnEmptyReplyWhenTheConnectionFillsNothing) {
  Outcome out = CallStub();
  ASSERT_TRUE(out.has_reply) << out.error.text();
  EXPECT_EQ(out.reply_type, GetParam().reply_type);
  EXPECT_EQ(out.reply_bytes, "") << Hex(out.reply_bytes);
}

// The bytes fit every row because protobuf keeps unknown fields when it parses and writes them out
// again when it serializes.
TEST_P(StubMethodTest, GivesTheReplyThatTheConnectionFilled) {
  conn->reply_bytes = kPartialReply;
  Outcome out = CallStub();
  ASSERT_TRUE(out.has_reply) << out.error.text();
  EXPECT_EQ(Hex(out.reply_bytes), Hex(kPartialReply));
}

TEST_P(StubMethodTest, ReturnsTheConnectionErrorUnchangedWithoutReply) {
  // The connection fills the reply and also fails, so the checks below show that the error wins
  // and the filled reply is dropped.
  conn->reply_bytes = kPartialReply;
  conn->result = Error::FromStatus(grpc::StatusCode::UNAVAILABLE, "connection refused");
  Outcome out = CallStub();
  // A single call even for UNAVAILABLE, so the stub does not retry by itself.
  EXPECT_EQ(conn->calls.size(), 1u);
  ASSERT_FALSE(out.has_reply);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error.text(), conn->result.text());
  EXPECT_EQ(out.error.text(), "rpc error: code = Unavailable desc = connection refused");
  ASSERT_TRUE(out.error.status().has_value());
  EXPECT_EQ(out.error.status()->code, grpc::StatusCode::UNAVAILABLE);
  EXPECT_EQ(out.error.status()->message, "connection refused");
  EXPECT_FALSE(out.error.cause());
}

// The first string field that the request's own type declares, if any.
const pb::FieldDescriptor* FirstStringField(const pb::Descriptor& type) {
  for (int i = 0; i < type.field_count(); ++i) {
    const pb::FieldDescriptor* field = type.field(i);
    // Repeated fields are passed over because SetString, which the test below uses on the result,
    // works on singular fields only.
    if (field->type() == pb::FieldDescriptor::TYPE_STRING && !field->is_repeated()) return field;
  }
  return nullptr;
}

// Checking requests is the connection's work: the stub hands on what it is
// given.
TEST_P(StubMethodTest, HandsTextThatIsNotUTF8ToTheConnectionUnchanged) {
  const pb::FieldDescriptor* field = FirstStringField(*request->GetDescriptor());
  // This applies to GetMetadata and Shutdown, for example, whose request is the empty message and
  // has no fields at all.
  if (field == nullptr) GTEST_SKIP() << "the request has no string field";
  // The bytes 0xff and 0xfe do not occur in valid UTF-8, so the string is invalid wherever they
  // stand.
  request->GetReflection()->SetString(request.get(), field, "k\xff\xfe");
  // The connection's error also proves where the refusal came from: a check in the stub would give
  // another text and leave no recorded call.
  conn->result = Error::New("refused by the connection");
  Outcome out = CallStub();
  ASSERT_EQ(conn->calls.size(), 1U);
  EXPECT_EQ(conn->calls[0].request, request.get());
  EXPECT_FALSE(out.has_reply);
  EXPECT_EQ(out.error.text(), "refused by the connection");
}

INSTANTIATE_TEST_SUITE_P(Methods, StubMethodTest, ::testing::ValuesIn(StubCases()),
                         [](const auto& param_info) {
                           const std::string& path = param_info.param.path;
                           // Takes what follows the last slash, since a test name may not contain
                           // slashes or dots: "/zorv.proto.runtime.v1.Zorv/GetState" becomes
                           // "GetState".
                           return path.substr(path.rfind('/') + 1);
                         });

// Ties the table, the descriptor and the stub's own list of names together. A method added to the
// schema without a row in StubCases fails here, where the tests above would simply not run for it.
TEST(StubTest, CoversEveryServiceMethodInDeclarationOrder) {
  const pb::ServiceDescriptor* service =
      runtime::SaveStateRequest::descriptor()->file()->FindServiceByName("Zorv");
  ASSERT_NE(service, nullptr);
  auto cases = StubCases();
  // Both size checks are fatal because the loop uses one index for the descriptor, the table and
  // the name list.
  ASSERT_EQ(service->method_count(), static_cast<int>(cases.size()));
  ASSERT_EQ(runtime::kZorvMethodNames.size(), cases.size());
  for (int i = 0; i < service->method_count(); ++i) {
    const pb::MethodDescriptor& method = *service->method(i);
    const StubCase& c = cases[static_cast<std::size_t>(i)];
    EXPECT_EQ(c.path, "/" + service->full_name() + "/" + method.name());
    EXPECT_EQ(c.request_type, method.input_type()->full_name());
    EXPECT_EQ(c.reply_type, method.output_type()->full_name());
    EXPECT_EQ(runtime::kZorvMethodNames[static_cast<std::size_t>(i)], method.name());
    // The helper that builds a path from a method name has to agree with the path written out in
    // the table.
    EXPECT_EQ(runtime::ZorvMethodPath(method.name()), c.path);
  }
}

}  // namespace
