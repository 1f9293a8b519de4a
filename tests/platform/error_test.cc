/*
 * Covers the Error type: its text and causes, the call stack it records, and the gRPC status it
 * may carry. Errors are nested through Wrap and WrapWithoutStack, and the tests then walk back
 * down with cause() or FindStatus. The stack test calls the exported makers below and maps the
 * recorded addresses back to the functions that contain them. An Error converts to true when it
 * holds an error, so a default one means success.
 */
#include <dlfcn.h>
#include <grpcpp/support/status_code_enum.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zorv/platform/error.h>

// Makers of errors for the call stack test: out of line and exported (the
// test binary exports its symbols), so that a frame resolves to its function.
namespace zorv::errortest {

// Without noinline the body could be merged into its caller, and the first frame would then
// resolve to the caller.
[[gnu::noinline]] Error MakePlain() { return Error::New("made here"); }
[[gnu::noinline]] Error MakeWrapping() { return Error::Wrap("made here", Error::New("cause")); }
// The empty asm after the call keeps it from becoming a tail call.
[[gnu::noinline]] Error CallMakePlain() {
  // This function must still have a frame when the stack is recorded. If it jumped to MakePlain
  // instead of calling it, the second frame would belong to whatever called this function.
  Error err = MakePlain();
  asm volatile("");
  return err;
}
[[gnu::noinline]] Error CallMakeWrapping() {
  Error err = MakeWrapping();
  asm volatile("");
  return err;
}

}  // namespace zorv::errortest

namespace zorv {
namespace {

// The cause of a success is again a success, so a loop that follows cause() ends by itself.
TEST(ErrorTest, DefaultErrorIsSuccess) {
  Error err;
  EXPECT_FALSE(err);
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(err.message(), "");
  EXPECT_FALSE(err.cause());
  EXPECT_FALSE(err.has_stack());
  EXPECT_FALSE(err.status().has_value());
  EXPECT_FALSE(FindStatus(err).has_value());
}

// With no cause, text() and message() agree; they differ only once an error wraps another.
TEST(ErrorTest, PlainErrorHoldsItsTextAndStack) {
  Error err = Error::New("nil store");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "nil store");
  EXPECT_EQ(err.message(), "nil store");
  EXPECT_FALSE(err.cause());
  EXPECT_TRUE(err.has_stack());
  EXPECT_FALSE(err.status().has_value());
  EXPECT_FALSE(FindStatus(err).has_value());
}

// message() is this level's own words, while text() appends a colon, a space and the text of the
// cause.
TEST(ErrorTest, WrappingErrorReadsMessageColonCause) {
  Error cause = Error::New("key");
  Error err = Error::Wrap("missing required arguments", cause);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "missing required arguments: key");
  EXPECT_EQ(err.message(), "missing required arguments");
  EXPECT_EQ(err.cause().text(), "key");
  EXPECT_TRUE(err.has_stack());
}

// Leaving out the stack applies to the new level alone: the cause keeps the one recorded when it
// was made.
TEST(ErrorTest, WrappingWithoutStackRecordsNone) {
  Error err = Error::WrapWithoutStack("error getting state", Error::New("boom"));
  EXPECT_EQ(err.text(), "error getting state: boom");
  EXPECT_FALSE(err.has_stack());
  EXPECT_TRUE(err.cause().has_stack());
}

// The text of a level contains the full text of its cause, so "middle: inner" is built first and
// "outer: " goes in front of it. Going down one cause drops one prefix.
TEST(ErrorTest, NestedWrappingJoinsEveryLevel) {
  Error err = Error::Wrap("outer", Error::WrapWithoutStack("middle", Error::New("inner")));
  EXPECT_EQ(err.text(), "outer: middle: inner");
  EXPECT_EQ(err.cause().text(), "middle: inner");
  EXPECT_EQ(err.cause().cause().text(), "inner");
  EXPECT_FALSE(err.cause().cause().cause());
}

// The start of the function that holds `address`, or null when none is known.
const void* FunctionOf(const void* address) {
  // A recorded frame is an address somewhere inside a function, so it cannot be compared with a
  // function pointer directly. dladdr looks among exported symbols and returns 0 when no loaded
  // object contains the address. If an object does but no symbol matches, dli_saddr is null.
  Dl_info info{};
  if (::dladdr(address, &info) == 0) return nullptr;
  return info.dli_saddr;
}

// `call` is what the test runs, `maker` is the function wanted in frame 0 and `caller` the one
// wanted in frame 1.
struct StackCase {
  const char* name;
  Error (*call)();
  Error (*maker)();
  Error (*caller)();
};

// Frame 0 must be the function that asked for the error, so the frames of New and Wrap themselves
// must not appear in the stack.
TEST(ErrorTest, StackStartsAtTheFunctionThatMadeTheErrorAndGoesOutward) {
  const std::vector<StackCase> cases = {
      {"New", &errortest::CallMakePlain, &errortest::MakePlain, &errortest::CallMakePlain},
      {"Wrap", &errortest::CallMakeWrapping, &errortest::MakeWrapping,
       &errortest::CallMakeWrapping},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Error err = c.call();
    // Fatal, because the next lines index the first two frames.
    ASSERT_GE(err.stack().size(), 2u);
    EXPECT_EQ(FunctionOf(err.stack()[0]), reinterpret_cast<const void*>(c.maker));
    EXPECT_EQ(FunctionOf(err.stack()[1]), reinterpret_cast<const void*>(c.caller));
  }
}

// Holds what goes into the status and the complete text wanted from it.
struct StatusTextCase {
  grpc::StatusCode code;
  std::string message;
  std::string text;
};

// The code is written by name, not by number, and the message follows unchanged. An empty message
// still leaves "desc = " with its trailing space. Code and message must also be readable
// separately, so callers need not parse the text.
TEST(ErrorTest, StatusErrorText) {
  const std::vector<StatusTextCase> cases = {
      {grpc::StatusCode::UNAVAILABLE, "connection refused",
       "rpc error: code = Unavailable desc = connection refused"},
      {grpc::StatusCode::CANCELLED, "context canceled",
       "rpc error: code = Canceled desc = context canceled"},
      {grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded",
       "rpc error: code = DeadlineExceeded desc = Deadline Exceeded"},
      {grpc::StatusCode::INTERNAL, "", "rpc error: code = Internal desc = "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Error err = Error::FromStatus(c.code, c.message);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), c.text);
    ASSERT_TRUE(err.status().has_value());
    EXPECT_EQ(err.status()->code, c.code);
    EXPECT_EQ(err.status()->message, c.message);
  }
}

// The names are not a mechanical conversion of the enumerators: OK stays in capitals and CANCELLED
// becomes "Canceled" with one "l".
TEST(ErrorTest, CodeNamesAreUpperCamelCase) {
  const std::vector<std::pair<grpc::StatusCode, std::string>> names = {
      {grpc::StatusCode::OK, "OK"},
      {grpc::StatusCode::CANCELLED, "Canceled"},
      {grpc::StatusCode::UNKNOWN, "Unknown"},
      {grpc::StatusCode::INVALID_ARGUMENT, "InvalidArgument"},
      {grpc::StatusCode::DEADLINE_EXCEEDED, "DeadlineExceeded"},
      {grpc::StatusCode::NOT_FOUND, "NotFound"},
      {grpc::StatusCode::ALREADY_EXISTS, "AlreadyExists"},
      {grpc::StatusCode::PERMISSION_DENIED, "PermissionDenied"},
      {grpc::StatusCode::RESOURCE_EXHAUSTED, "ResourceExhausted"},
      {grpc::StatusCode::FAILED_PRECONDITION, "FailedPrecondition"},
      {grpc::StatusCode::ABORTED, "Aborted"},
      {grpc::StatusCode::OUT_OF_RANGE, "OutOfRange"},
      {grpc::StatusCode::UNIMPLEMENTED, "Unimplemented"},
      {grpc::StatusCode::INTERNAL, "Internal"},
      {grpc::StatusCode::UNAVAILABLE, "Unavailable"},
      {grpc::StatusCode::DATA_LOSS, "DataLoss"},
      {grpc::StatusCode::UNAUTHENTICATED, "Unauthenticated"},
  };
  // gRPC numbers its codes from 0 to 16, so a full table has 17 rows. This stops a row from being
  // dropped unnoticed.
  ASSERT_EQ(names.size(), 17u);
  for (const auto& [code, name] : names) {
    EXPECT_EQ(CodeName(code), name) << "code " << static_cast<int>(code);
  }
}

// The status sits two causes down, below a level with a stack and one without, and both kinds must
// be passed through.
TEST(ErrorTest, FindStatusReachesTheStatusThroughCauses) {
  Error status = Error::FromStatus(grpc::StatusCode::NOT_FOUND, "no such key");
  Error err = Error::Wrap("error getting state", Error::WrapWithoutStack("middle", status));
  EXPECT_EQ(err.text(),
            "error getting state: middle: rpc error: code = NotFound desc = no such key");
  // status() looks at its own level only, which is why a wrapped error needs FindStatus.
  EXPECT_FALSE(err.status().has_value());
  auto found = FindStatus(err);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->code, grpc::StatusCode::NOT_FOUND);
  EXPECT_EQ(found->message, "no such key");
}

// The search must end at the innermost error with an empty result, rather than make up a status
// such as Unknown.
TEST(ErrorTest, FindStatusOfErrorsWithoutStatusIsEmpty) {
  EXPECT_FALSE(FindStatus(Error::Wrap("outer", Error::New("inner"))).has_value());
}

}  // namespace
}  // namespace zorv
