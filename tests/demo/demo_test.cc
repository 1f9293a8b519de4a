#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/demo/process.h"
#include "tests/sidecar/test_sidecar.h"

#include <zorv/proto/runtime/v1/zorv.pb.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace runtime = zorv::proto::runtime::v1;

constexpr int kPasses = 10;
constexpr std::size_t kLinesPerPass = 5;

// A final newline adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The demo's log lines with the "YYYY/MM/DD HH:MM:SS " prefix removed; a
// line without it fails the test.
std::vector<std::string> LogTexts(const std::string& err) {
  static const std::regex kPrefixed(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)$)");
  std::vector<std::string> texts;
  for (const std::string& line : Lines(err)) {
    std::smatch match;
    if (std::regex_match(line, match, kPrefixed)) {
      texts.push_back(match[1]);
    } else {
      ADD_FAILURE() << "line without the date-and-time prefix: " << line;
    }
  }
  return texts;
}

// "&{order_2 [56 50] <etag> map[]}" for the value text "82".
std::regex RecordPattern(const std::string& value) {
  std::string bytes;
  // The bytes are taken as unsigned so that values above 127 would print as positive numbers. For
  // "82" the loop builds "56 50".
  for (unsigned char c : value) {
    if (!bytes.empty()) bytes += ' ';
    bytes += std::to_string(c);
  }
  return std::regex(R"(^&\{order_2 \[)" + bytes + R"(\] \S+ map\[\]\}$)");
}

class DemoTest : public ::testing::Test {
 protected:
  // Start returns an error on failure, so false means success. A fatal failure here keeps
  // GoogleTest from running the test body.
  void SetUp() override { ASSERT_FALSE(sidecar.Start()) << "the test sidecar did not start"; }

  // Without a token the variable is removed from the child's environment, so one set in the
  // developer's shell cannot change the result.
  demotest::ProcessResult RunDemo(std::optional<std::string> token = std::nullopt) const {
    return demotest::RunProcess(ZORV_DEMO_PATH, {{"ZORV_GRPC_PORT", std::to_string(sidecar.port())},
                                                 {"ZORV_API_TOKEN", token}});
  }

  // The ten order numbers of a complete run, checking each pass's five lines.
  static std::vector<int> CheckPasses(const std::string& err) {
    const std::vector<std::string> texts = LogTexts(err);
    // This check is not fatal, as a function that returns a value cannot use ASSERT. The loop
    // below therefore visits only full groups of five: with 7 lines it reads the first 5 and
    // stops.
    EXPECT_EQ(texts.size(), kPasses * kLinesPerPass);
    std::vector<int> numbers;
    for (std::size_t i = 0; i + kLinesPerPass <= texts.size(); i += kLinesPerPass) {
      EXPECT_EQ(texts[i], "Result after get: ");
      EXPECT_THAT(texts[i + 2], StartsWith("Order requested: "));
      const std::string number = texts[i + 2].substr(std::string("Order requested: ").size());
      EXPECT_TRUE(std::regex_match(number, std::regex("[1-9][0-9]*"))) << number;
      // The number from the third line predicts the record printed in the second, so the value
      // read back is tied to the order requested in the same pass.
      EXPECT_TRUE(std::regex_match(texts[i + 1], RecordPattern(number))) << texts[i + 1];
      EXPECT_EQ(texts[i + 3], "Result: ");
      EXPECT_EQ(texts[i + 4], texts[i + 1]);
      numbers.push_back(std::stoi(number));
    }
    return numbers;
  }

  zorv::testing::TestSidecar sidecar;
};

TEST_F(DemoTest, TenPassesAgainstTheSidecar) {
  auto run = RunDemo();
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "zorv client initializing for: " + sidecar.address() + "\n");
  const std::vector<int> numbers = CheckPasses(run.err);
  ASSERT_EQ(numbers.size(), std::size_t{kPasses});
  for (int n : numbers) {
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 999);
  }

  auto order_2 = sidecar.Get("statestore", "order_2");
  ASSERT_TRUE(order_2);
  // Each pass overwrites order_2, so the number of the last pass remains, while order_1 is deleted
  // at the end of every pass.
  EXPECT_EQ(order_2->value, std::to_string(numbers.back()));
  EXPECT_FALSE(sidecar.Get("statestore", "order_1"));
}

TEST_F(DemoTest, EachPassSendsSaveSaveGetDelete) {
  auto run = RunDemo();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto calls = sidecar.Calls();
  ASSERT_EQ(calls.size(), std::size_t{kPasses * 4});
  for (std::size_t i = 0; i < calls.size(); i += 4) {
    // The method names are checked fatally before As is used, because each recorded request is
    // then read as the type that belongs to its method.
    ASSERT_EQ(calls[i].method, "SaveState");
    ASSERT_EQ(calls[i + 1].method, "SaveState");
    ASSERT_EQ(calls[i + 2].method, "GetState");
    ASSERT_EQ(calls[i + 3].method, "DeleteState");
    const auto& first = calls[i].As<runtime::SaveStateRequest>();
    const auto& second = calls[i + 1].As<runtime::SaveStateRequest>();
    ASSERT_EQ(first.states_size(), 1);
    ASSERT_EQ(second.states_size(), 1);
    EXPECT_EQ(first.store_name(), "statestore");
    EXPECT_EQ(first.states(0).key(), "order_1");
    EXPECT_EQ(second.states(0).key(), "order_2");
    EXPECT_EQ(first.states(0).value(), second.states(0).value());
    EXPECT_EQ(calls[i + 2].As<runtime::GetStateRequest>().key(), "order_2");
    EXPECT_EQ(calls[i + 3].As<runtime::DeleteStateRequest>().key(), "order_1");
    EXPECT_EQ(calls[i].Metadata("zorv-api-token"), std::nullopt);
  }
}

// Both runs share one sidecar, so the second starts with the order_2 left by the first. Equal
// lists show that the numbers depend neither on the process nor on stored data.
TEST_F(DemoTest, TwoRunsDrawTheSameNumbers) {
  auto first = RunDemo();
  auto second = RunDemo();
  ASSERT_EQ(first.exit_status, 0) << first.err;
  ASSERT_EQ(second.exit_status, 0) << second.err;
  EXPECT_EQ(CheckPasses(first.err), CheckPasses(second.err));
}

TEST_F(DemoTest, TokenIsSentAndNeverShown) {
  const std::string token = "demo-secret-token";
  auto run = RunDemo(token);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_THAT(Lines(run.out), ElementsAre("zorv client initializing for: " + sidecar.address(),
                                          "client uses API token"));
  EXPECT_THAT(run.out + run.err, Not(HasSubstr(token)));
  const auto calls = sidecar.Calls();
  ASSERT_EQ(calls.size(), std::size_t{kPasses * 4});
  for (const auto& call : calls) EXPECT_EQ(call.Metadata("zorv-api-token"), token) << call.method;
}

TEST_F(DemoTest, FailedDeleteEndsAfterTheLinesOfThatPass) {
  sidecar.FailWith("DeleteState", grpc::Status(grpc::StatusCode::INTERNAL, "store broke"));
  auto run = RunDemo();
  EXPECT_EQ(run.exit_status, 2);
  const std::string panic =
      "panic: error deleting state: rpc error: code = Internal desc = store broke\n";
  const std::size_t at = run.err.find(panic);
  ASSERT_NE(at, std::string::npos) << run.err;
  // Only the text before the panic is parsed, since the trace after it has no timestamps and would
  // fail LogTexts. Two of the usual five lines appear, as the delete fails before the rest are
  // logged.
  const std::vector<std::string> texts = LogTexts(run.err.substr(0, at));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Result after get: ");
  EXPECT_THAT(texts[1], StartsWith("&{order_2 ["));
  EXPECT_THAT(run.err.substr(at + panic.size()), Not(IsEmpty()));  // the trace
  // One recorded call shows that the delete was not sent again and that no second pass reached it.
  EXPECT_EQ(sidecar.Calls("DeleteState").size(), 1u);
}

TEST(DemoWithoutSidecarTest, FirstSaveEndsTheRun) {
  // The probe obtains a port and gives it up when the scope ends, so the demo then connects to a
  // port that the probe no longer serves.
  int free_port = 0;
  {
    zorv::testing::TestSidecar probe;
    ASSERT_FALSE(probe.Start());
    free_port = probe.port();
  }
  auto run = demotest::RunProcess(
      ZORV_DEMO_PATH, {{"ZORV_GRPC_PORT", std::to_string(free_port)}, {"ZORV_API_TOKEN", {}}});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "zorv client initializing for: 127.0.0.1:" + std::to_string(free_port) + "\n");
  // The description after this prefix comes from the gRPC channel and can vary, so it is only
  // required to be non-empty.
  const std::string panic = "panic: error saving state: rpc error: code = Unavailable desc = ";
  ASSERT_THAT(run.err, StartsWith(panic)) << run.err;  // no demo line before it
  const std::string rest = run.err.substr(panic.size());
  const std::string channel_text = rest.substr(0, rest.find('\n'));
  EXPECT_THAT(channel_text, Not(IsEmpty()));
  EXPECT_THAT(rest.substr(channel_text.size()), Not(IsEmpty()));  // the trace
}

}  // namespace
