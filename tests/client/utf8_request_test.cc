// Requests holding text that is not valid UTF-8 are refused before anything
// is sent; bytes are sent as they are.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/client/client_fixture.h"

#include <zorv/client/binding.h>
#include <zorv/client/client.h>
#include <zorv/client/invoke.h>
#include <zorv/client/state.h>
#include <zorv/proto/common/v1/common.pb.h>

namespace {

using clienttest::Ok;
using namespace zorv::client;
using zorv::CallContext;
using zorv::Error;

// The bytes 0xFF and 0xFE never occur in valid UTF-8, so this string is refused wherever a string
// field holds it.
const std::string kInvalid = "k\xff\xfe";

// The status text of a request whose string field `field` is not valid UTF-8.
std::string Refused(const std::string& field) {
  return "rpc error: code = Internal desc = string field \"" + field + "\" contains invalid UTF-8";
}

// Reduces a result to its error so that calls with different return types fit the one signature in
// InvalidTextCase. A default-made Error stands for success, and error() is read only when the
// result holds no value.
template <typename T>
Error ErrorOf(const Result<T>& result) {
  return result ? Error() : result.error();
}

// One request with a single bad string: the name shown in failure traces, the call that sends it,
// and the complete error text expected, including any prefix the client adds.
struct InvalidTextCase {
  std::string name;
  std::function<Error(Client&, const CallContext&)> call;
  std::string text;
};

// Each case puts the bad text in a different kind of place, such as a plain field, a map key or
// value, a nested message or a repeated field. The error names the message that directly declares
// the field, so a bad key inside a transaction is reported as StateItem.key and not as a field of
// the transaction request.
std::vector<InvalidTextCase> InvalidTextCases() {
  return {
      {"key of a saved item",
       [](Client& c, const CallContext& ctx) { return c.SaveState(ctx, "st", kInvalid, "v"); },
       "error saving state: " + Refused("zorv.proto.common.v1.StateItem.key")},
      {"store name",
       [](Client& c, const CallContext& ctx) { return ErrorOf(c.GetState(ctx, kInvalid, "k")); },
       "error getting state: " + Refused("zorv.proto.runtime.v1.GetStateRequest.store_name")},
      {"metadata key",
       [](Client& c, const CallContext& ctx) {
         return ErrorOf(
             c.GetStateWithConsistency(ctx, "st", "k", {{kInvalid, "v"}}, StateConsistencyStrong));
       },
       "error getting state: " +
           Refused("zorv.proto.runtime.v1.GetStateRequest.MetadataEntry.key")},
      {"metadata value of a nested item",
       [](Client& c, const CallContext& ctx) {
         // The first item is valid, so the check has to go through the whole list. The error text
         // does not say which item was at fault.
         const std::vector<SetStateItem> items = {
             {.Key = "a", .Value = {}, .Etag = {}, .Metadata = {}, .Options = {}},
             {.Key = "b", .Value = {}, .Etag = {}, .Metadata = {{"m", kInvalid}}, .Options = {}},
         };
         return c.SaveBulkState(ctx, "st", &items);
       },
       "error saving state: " + Refused("zorv.proto.common.v1.StateItem.MetadataEntry.value")},
      {"entity tag",
       [](Client& c, const CallContext& ctx) {
         // Named because the call takes a pointer to it; it has to live until the call returns.
         const ETag etag{kInvalid};
         return c.DeleteStateWithETag(ctx, "st", "k", &etag, {}, nullptr);
       },
       "error deleting state: " + Refused("zorv.proto.common.v1.Etag.value")},
      {"string in a repeated field",
       [](Client& c, const CallContext& ctx) {
         return ErrorOf(c.GetBulkState(ctx, "st", {"a", kInvalid}, {}, 1));
       },
       "error getting state: " + Refused("zorv.proto.runtime.v1.GetBulkStateRequest.keys")},
      {"key of a transaction step",
       [](Client& c, const CallContext& ctx) {
         StateOperation upsert{StateOperationTypeUpsert, {}};
         upsert.Item.Key = kInvalid;
         return c.ExecuteStateTransaction(ctx, "st", {}, {upsert});
       },
       "error executing state transaction: " + Refused("zorv.proto.common.v1.StateItem.key")},
      {"invoked method, returned unwrapped",
       [](Client& c, const CallContext& ctx) {
         // Invoking a method adds no prefix of its own, so the expected text is the bare status.
         return ErrorOf(c.InvokeMethod(ctx, "app", kInvalid, "post"));
       },
       Refused("zorv.proto.common.v1.InvokeRequest.method")},
      {"binding operation",
       [](Client& c, const CallContext& ctx) {
         // Here two prefixes are added, and the second repeats the operation as given. The error
         // text thus holds the invalid bytes itself and is not valid UTF-8.
         InvokeBindingRequest in;
         in.Name = "b";
         in.Operation = kInvalid;
         return c.InvokeOutputBinding(ctx, &in);
       },
       "error invoking output binding: error invoking binding b/" + kInvalid + ": " +
           Refused("zorv.proto.runtime.v1.InvokeBindingRequest.operation")},
  };
}

class InvalidUTF8Test : public clienttest::SidecarTest {};

TEST_F(InvalidUTF8Test, RefusesTheRequestBeforeSendingItAndWritesNothing) {
  // All cases share one client and one sidecar, so every case after the first also shows that a
  // refusal leaves the client usable.
  for (const InvalidTextCase& c : InvalidTextCases()) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    const Error err = c.call(*client, ctx);
    // Protobuf can log to stderr when it serializes a string with invalid UTF-8. Empty output
    // shows that the refusal reaches the caller only as an error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), c.text);
    const auto status = zorv::FindStatus(err);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, grpc::StatusCode::INTERNAL);
    // The record covers the whole test so far, so a request sent by an earlier case would show up
    // here too.
    EXPECT_TRUE(sidecar.Calls().empty());
  }
}

TEST_F(InvalidUTF8Test, SendsBytesFieldsAsTheyAre) {
  // The same two bytes that make a string field invalid are allowed in the state value and in the
  // invoke content, which are bytes fields.
  const std::string bytes = "\xff\xfe";
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(Ok(client->SaveState(ctx, "st", "k", bytes)));
  // An empty response is enough here, because only the success of the call and its arrival are
  // checked.
  sidecar.SetReply("InvokeService", zorv::proto::common::v1::InvokeResponse());
  const DataContent content{bytes, "application/octet-stream"};
  EXPECT_TRUE(Ok(ErrorOf(client->InvokeMethodWithContent(ctx, "app", "m", "post", &content))));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const auto stored = sidecar.Get("st", "k");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->value, bytes);
  EXPECT_EQ(sidecar.Calls("InvokeService").size(), 1u);
}

}  // namespace
