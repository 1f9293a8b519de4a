/*
 * Checks how clients are built, which addresses they accept, what they log, and which token or
 * trace metadata their calls carry, through to Close and Shutdown. The usual path is to set the
 * environment, build a client while stdout is captured, make a call, and then compare the log, the
 * error text and the calls that a test sidecar recorded. ZORV_API_TOKEN and ZORV_GRPC_PORT belong
 * to the whole process, so they must be set or unset before the client is built. NewClient also
 * keeps one client for the whole process, so a test that expects its log line needs a process in
 * which NewClient has not yet succeeded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/client/client_fixture.h"
#include "tests/sidecar/test_sidecar.h"

#include <zorv/client/client.h>
#include <zorv/platform/target.h>

namespace {

using clienttest::Ok;

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using zorv::client::NewClient;
using zorv::client::NewClientWithAddress;
using zorv::client::NewClientWithConnection;
using zorv::client::NewClientWithPort;

namespace pb = zorv::proto::runtime::v1;

// Keeps a missing variable apart from an empty one: nullopt removes it, while "" sets it to the
// empty string. The last argument of setenv makes it replace a value left by an earlier test.
void SetOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// --- The shared client and ZORV_GRPC_PORT -----------------------------------

struct PortCase {
  // Also becomes the suffix of the test's name, so it must be unique and made of letters, digits
  // and underscores.
  const char* name;
  std::optional<std::string> port;  // nullopt: unset
  // The address expected in the log line, after any default port has been filled in.
  std::string address;
};

// GoogleTest finds this by argument-dependent lookup. Without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class NewClientPortTest : public ::testing::TestWithParam<PortCase> {};

// The address is read from the log line alone. No call is made, so nothing has to listen on these
// ports. Each case expects a log line of its own, which NewClient writes only when it really
// builds the shared client.
TEST_P(NewClientPortTest, BuildsTheAddressFromTheVariable) {
  unsetenv("ZORV_API_TOKEN");
  SetOrUnset("ZORV_GRPC_PORT", GetParam().port);

  ::testing::internal::CaptureStdout();
  auto client = NewClient();
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_TRUE(client) << client.error().text();
  ASSERT_NE(*client, nullptr);
  EXPECT_EQ(out, "zorv client initializing for: " + GetParam().address + "\n");
}

// Unset and empty both fall back to port 50001. A port that is not a number is passed on into the
// address, and building the client still succeeds.
INSTANTIATE_TEST_SUITE_P(Ports, NewClientPortTest,
                         ::testing::Values(PortCase{"Unset", std::nullopt, "127.0.0.1:50001"},
                                           PortCase{"Empty", "", "127.0.0.1:50001"},
                                           PortCase{"Number", "3500", "127.0.0.1:3500"},
                                           PortCase{"NotANumber", "no-port", "127.0.0.1:no-port"}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(NewClientTest, PortThatIsNotANumberFailsOnTheFirstCall) {
  unsetenv("ZORV_API_TOKEN");
  setenv("ZORV_GRPC_PORT", "no-port", 1);
  auto client = NewClient();
  ASSERT_TRUE(client) << client.error().text();

  // The bad port surfaces here, wrapped like any failed call. The test leaves the status code open
  // and requires only that a status can be found in the error.
  zorv::Error err = (*client)->SaveState(zorv::CallContext::Background(), "store", "key", "v");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.text(), StartsWith("error saving state: rpc error: code = "));
  EXPECT_TRUE(zorv::FindStatus(err));
}

TEST(NewClientTest, LaterCallsShareTheFirstClientAndIgnoreThePort) {
  unsetenv("ZORV_API_TOKEN");
  zorv::testing::TestSidecar sidecar;
  // Start returns an error object that tests true on failure, so false means that the sidecar is
  // running.
  ASSERT_FALSE(sidecar.Start());
  setenv("ZORV_GRPC_PORT", std::to_string(sidecar.port()).c_str(), 1);

  ::testing::internal::CaptureStdout();
  auto first = NewClient();
  // Changed between the two calls on purpose. If NewClient read the variable again, the second
  // client would be for port 1, and the pointers and the log would differ.
  setenv("ZORV_GRPC_PORT", "1", 1);
  auto second = NewClient();
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(second) << second.error().text();
  // Compares the pointers, so both results must be the very same client object.
  EXPECT_EQ(*first, *second);
  // One line in all, so the second NewClient logged nothing.
  EXPECT_EQ(out, "zorv client initializing for: " + sidecar.address() + "\n");
  // Still connected to the first port.
  EXPECT_TRUE(Ok((*second)->SaveState(zorv::CallContext::Background(), "store", "key", "v")));
}

// Closing does not make NewClient forget its client: the next call hands out the same object. Only
// the identity is checked, and no call is made on it.
TEST(NewClientTest, TheSharedClientSurvivesClose) {
  auto first = NewClient();
  ASSERT_TRUE(first) << first.error().text();
  (*first)->Close();
  auto second = NewClient();
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(*first, *second);
}

// --- Construction -----------------------------------------------------------

TEST(NewClientWithTest, EmptyPortOrAddressFailsWithoutLogging) {
  ::testing::internal::CaptureStdout();
  // One capture spans both factories, so the empty log shows that each refuses its argument before
  // it writes the start-up line.
  auto by_port = NewClientWithPort("");
  auto by_address = NewClientWithAddress("");
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_FALSE(by_port);
  EXPECT_EQ(by_port.error().text(), "nil port");
  ASSERT_FALSE(by_address);
  EXPECT_EQ(by_address.error().text(), "nil address");
  EXPECT_EQ(out, "");
}

TEST(NewClientWithTest, EveryCallMakesANewClientAndLogs) {
  // With a token set, each client would log an additional line and the exact comparison below
  // would fail.
  unsetenv("ZORV_API_TOKEN");
  ::testing::internal::CaptureStdout();
  auto a = NewClientWithAddress("127.0.0.1:3500");
  auto b = NewClientWithAddress("127.0.0.1:3500");
  auto c = NewClientWithPort("3501");
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_TRUE(a && b && c);
  // The first two clients have the same address and are still separate objects, unlike the results
  // of NewClient.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(out,
            "zorv client initializing for: 127.0.0.1:3500\n"
            "zorv client initializing for: 127.0.0.1:3500\n"
            "zorv client initializing for: 127.0.0.1:3501\n");
}

TEST(NewClientWithTest, ConnectionClientTakesTheTokenAndLogsNothing) {
  // Must precede the construction of the client, which is where the token is taken up. The
  // variable stays set after this test, so tests that expect no token unset it themselves.
  setenv("ZORV_API_TOKEN", "conn-token", 1);
  zorv::testing::TestSidecar sidecar;
  ASSERT_FALSE(sidecar.Start());
  auto conn = zorv::ClientConn::Dial(sidecar.address());
  ASSERT_TRUE(conn);

  ::testing::internal::CaptureStdout();
  // Returns the client itself rather than a result to check, since the connection was already
  // dialled by the caller. The caller chose the address, and nothing is logged, not even that a
  // token is in use.
  auto client = NewClientWithConnection(*conn);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");

  ASSERT_TRUE(Ok(client->SaveState(zorv::CallContext::Background(), "store", "key", "v")));
  auto calls = sidecar.Calls("SaveState");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Metadata("zorv-api-token"), "conn-token");
}

// --- The loopback port ------------------------------------------------------

TEST(LoopbackTargetTest, OnlyAPortFrom1To65535BecomesAnAddressLiteral) {
  // Both ends of the valid range are here. The leading zero of "03500" is dropped, so the target
  // holds the number and not the text that was given.
  const std::vector<std::pair<std::string, std::string>> ports = {
      {"50001", "ipv4:127.0.0.1:50001"},
      {"1", "ipv4:127.0.0.1:1"},
      {"65535", "ipv4:127.0.0.1:65535"},
      {"03500", "ipv4:127.0.0.1:3500"},
  };
  for (const auto& [port, target] : ports) {
    EXPECT_EQ(zorv::client::loopbackTarget(port), target) << "port \"" << port << "\"";
  }
  // Values on either side of the range, signs, blanks, trailing text and complete addresses.
  // 18446744073709551616 is 2^64, one more than a 64-bit unsigned integer holds, so parsing must
  // notice the overflow rather than wrap round to a small number.
  const std::vector<std::string> bad_ports = {
      "0",   "65536", "99999",   "18446744073709551616", "-1",          "+80",
      " 80", "80 ",   "47005/x", "127.0.0.1:80",         "[::1]:47005", "no-port",
  };
  for (const std::string& port : bad_ports) {
    EXPECT_EQ(zorv::client::loopbackTarget(port), std::nullopt) << "port \"" << port << "\"";
  }
}

// A port that is not a decimal number from 1 to 65535 must not reach the port
// that gRPC would make of it, here the sidecar's.
TEST(LoopbackPortTest, BadPortGivesAClientWhoseCallsFailWithUnavailable) {
  unsetenv("ZORV_API_TOKEN");
  zorv::testing::TestSidecar sidecar;
  ASSERT_FALSE(sidecar.Start());
  const std::string port = std::to_string(sidecar.port());
  // Each entry is built from the sidecar's real port where possible, so a lenient reading would
  // reach it. With port 47005 the first entry is 112541, whose low 16 bits are 47005 again.
  const std::vector<std::string> bad_ports = {
      std::to_string(sidecar.port() + 65536),
      port + "/x",
      port + " ",
      port + "\n",
      "127.0.0.1:" + port,
      "[::1]:" + port,
      "-1",
      "0",
  };
  for (const std::string& bad : bad_ports) {
    SCOPED_TRACE("port \"" + zorv::EscapeControlCharacters(bad) + "\"");
    // The log and the error both show the escaped form. For the entry that ends in a line feed,
    // that is a backslash and an n instead of a line break.
    const std::string address = zorv::EscapeControlCharacters("127.0.0.1:" + bad);
    ::testing::internal::CaptureStdout();
    auto client = NewClientWithPort(bad);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(client) << client.error().text();
    EXPECT_EQ(out, "zorv client initializing for: " + address + "\n");

    const auto start = std::chrono::steady_clock::now();
    zorv::Error err = (*client)->SaveState(zorv::CallContext::Background(), "store", "key", "v");
    // The failure has to come at once. A client that tried to connect and waited for a deadline
    // would take longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(err);
    EXPECT_EQ(
        err.text(),
        "error saving state: rpc error: code = Unavailable desc = invalid port in address \"" +
            address + "\"");
    (*client)->Close();
  }
  // Checked after the whole loop, so it covers every bad port above.
  EXPECT_THAT(sidecar.Calls(), IsEmpty());

  // The counterpart to the refused ports: the plain port does reach the sidecar, so the empty call
  // list above was not caused by a sidecar that nobody could reach.
  auto good = NewClientWithPort(port);
  ASSERT_TRUE(good) << good.error().text();
  EXPECT_TRUE(Ok((*good)->SaveState(zorv::CallContext::Background(), "store", "key", "v")));
}

// Closing takes precedence over the bad port. The same call on an open client reports Unavailable,
// and here it reports Canceled.
TEST(LoopbackPortTest, ClosedClientOfABadPortFailsWithCanceled) {
  auto client = NewClientWithPort("99999");
  ASSERT_TRUE(client) << client.error().text();
  (*client)->Close();
  zorv::Error err = (*client)->SaveState(zorv::CallContext::Background(), "store", "key", "v");
  EXPECT_THAT(err.text(), StartsWith("error saving state: rpc error: code = Canceled desc = "));
}

// --- The sidecar's address --------------------------------------------------

// An address that gRPC would dial to the sidecar's port P, although it names
// another port or holds a control character, beside its valid form. In both,
// "{P}", "{P+2^16}" and "{P+2^32}" stand for those numbers.
struct RefusedAddressCase {
  // Used as the test's suffix, so the same limits on its characters apply as for PortCase.
  const char* name;
  std::string address;
  std::string valid;
  // Placed directly before " in address" when the expected error text is put together.
  const char* fault;  // the start of the calls' failure text
};

void PrintTo(const RefusedAddressCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kInvalidPort = "invalid port";
constexpr const char* kControlCharacter = "control character";

// Runs each address twice against one sidecar, first in the refused form and then in the valid
// one. Both forms are templates that Fill completes, because the sidecar's port is known only once
// it has started.
class RefusedAddressTest : public ::testing::TestWithParam<RefusedAddressCase> {
 protected:
  void SetUp() override {
    // A token is set so that the test can see it logged as in use, absent from the sidecar while
    // the address is refused, and delivered with the valid address.
    setenv("ZORV_API_TOKEN", "s3cret-token", 1);
    ASSERT_FALSE(sidecar.Start());
  }
  // GoogleTest calls this even after a failed assertion, so the token does not carry over into
  // later tests of the same process.
  void TearDown() override { unsetenv("ZORV_API_TOKEN"); }

  // Replaces each placeholder with its number. With port 47005, {P} becomes 47005, {P+2^16}
  // becomes 112541 and {P+2^32} becomes 4295014301.
  std::string Fill(std::string text) const {
    // Held as long long because the sum with 2^32 does not fit in a 32-bit int.
    const long long port = sidecar.port();
    for (const auto& [name, number] : {std::pair{"{P}", port}, std::pair{"{P+2^16}", port + 65536},
                                       std::pair{"{P+2^32}", port + (1LL << 32)}}) {
      // Searching again from the start is fine here: the digits put in hold no brace, so every
      // round leaves one placeholder fewer and the loop ends.
      for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, std::string_view(name).size(), std::to_string(number));
      }
    }
    return text;
  }

  zorv::testing::TestSidecar sidecar;
  // Short, for a call that goes where it should not.
  const zorv::CallContext ctx =
      zorv::CallContext::Background().WithTimeout(std::chrono::seconds(2));
};

TEST_P(RefusedAddressTest, CallsFailNamingTheAddressAndOnlyTheValidFormReachesTheSidecar) {
  const std::string address = Fill(GetParam().address);
  const std::string escaped = zorv::EscapeControlCharacters(address);
  ::testing::internal::CaptureStdout();
  auto refused = NewClientWithAddress(address);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Building the client succeeds even for a refused address. The fault is reported by the calls
  // made on it.
  ASSERT_TRUE(refused) << refused.error().text();
  EXPECT_EQ(out, "zorv client initializing for: " + escaped + "\nclient uses API token\n");

  // The whole text is compared: the operation, the status code, the kind of fault and the escaped
  // address.
  zorv::Error err = (*refused)->SaveState(ctx, "store", "key", "v");
  EXPECT_EQ(err.text(), "error saving state: rpc error: code = Unavailable desc = " +
                            std::string(GetParam().fault) + " in address \"" + escaped + "\"");
  (*refused)->Close();
  // Must be checked before the valid client makes its call, as both use the same sidecar.
  EXPECT_THAT(sidecar.Calls(), IsEmpty());

  ::testing::internal::CaptureStdout();
  auto valid = NewClientWithAddress(Fill(GetParam().valid));
  (void)::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(valid) << valid.error().text();
  ASSERT_TRUE(Ok((*valid)->SaveState(ctx, "store", "key", "v")));
  const auto calls = sidecar.Calls();
  // The list covers the refused client too, so exactly one call means that only the valid address
  // got through.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Metadata("zorv-api-token"), "s3cret-token");
}

using namespace std::string_literals;

// In PercentEncodedPort, %3 joins the first digit of the port: for 47005 the text is %347005,
// where %34 decodes to 4 and the rest gives 47005. NulAfterPort needs the s suffix, because a
// plain literal would end at the NUL. FractionAfterPort uses a leading zero in its valid form,
// which is accepted. In the list case only the second address is the sidecar's, so the check has
// to look beyond the first entry.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddressTest,
    ::testing::Values(
        RefusedAddressCase{"PortAbove16Bits", "127.0.0.1:{P+2^16}", "127.0.0.1:{P}", kInvalidPort},
        RefusedAddressCase{"PortAbove32Bits", "127.0.0.1:{P+2^32}", "127.0.0.1:{P}", kInvalidPort},
        RefusedAddressCase{"HostNamePortAbove16Bits", "localhost:{P+2^16}", "localhost:{P}",
                           kInvalidPort},
        RefusedAddressCase{"LettersAfterPort", "127.0.0.1:{P}abc", "127.0.0.1:{P}", kInvalidPort},
        RefusedAddressCase{"FractionAfterPort", "127.0.0.1:{P}.9", "127.0.0.1:0{P}", kInvalidPort},
        RefusedAddressCase{"QueryAfterPort", "127.0.0.1:{P}?x", "127.0.0.1:{P}", kInvalidPort},
        RefusedAddressCase{"PercentEncodedPort", "127.0.0.1:%3{P}", "127.0.0.1:{P}", kInvalidPort},
        RefusedAddressCase{"PercentEncodedColon", "127.0.0.1%3a{P+2^16}", "127.0.0.1:{P}",
                           kInvalidPort},
        RefusedAddressCase{"LineFeedAfterPort", "127.0.0.1:{P}\n", "127.0.0.1:{P}",
                           kControlCharacter},
        RefusedAddressCase{"NulAfterPort", "127.0.0.1:{P}\0x"s, "127.0.0.1:{P}", kControlCharacter},
        RefusedAddressCase{"PercentEncodedNul", "127.0.0.1:{P}%00", "127.0.0.1:{P}",
                           kControlCharacter},
        RefusedAddressCase{"DnsPortAbove16Bits", "dns:127.0.0.1:{P+2^16}", "dns:127.0.0.1:{P}",
                           kInvalidPort},
        RefusedAddressCase{"DnsLettersAfterPort", "dns:///127.0.0.1:{P}abc", "dns:///127.0.0.1:{P}",
                           kInvalidPort},
        RefusedAddressCase{"DnsAuthorityPortAbove16Bits", "dns://127.0.0.1:53/localhost:{P+2^16}",
                           "dns://127.0.0.1:53/localhost:{P}", kInvalidPort},
        RefusedAddressCase{"Ipv4LettersAfterPort", "ipv4:127.0.0.1:{P}abc", "ipv4:127.0.0.1:{P}",
                           kInvalidPort},
        RefusedAddressCase{"Ipv4ListLettersAfterSecondPort", "ipv4:127.0.0.1:1,127.0.0.1:{P}abc",
                           "ipv4:127.0.0.1:1,127.0.0.1:{P}", kInvalidPort}),
    [](const ::testing::TestParamInfo<RefusedAddressCase>& param) { return param.param.name; });

// The targets that the sidecar test cannot show: other loopbacks, other schemes.
TEST(FindTargetFaultTest, RefusesWhatGRPCWouldReadAsAnotherPortAndLeavesTheRest) {
  // Targets without a fault. A missing port is accepted, and the colons of a bare ::1 are not read
  // as a port separator. An empty entry after the last comma is tolerated. For the unix schemes,
  // ":99999" is part of the name and not a port.
  const std::vector<std::string> left = {
      "localhost",
      "dns:localhost",
      "dns:///localhost",
      "::1",
      "[::1]",
      "[::1]:50001",
      "ipv6:[::1]:50001",
      "ipv4:127.0.0.1:50001,127.0.0.1:50002,",
      "local%68ost:50001",
      "unix:/tmp/zorv:99999",
      "unix-abstract:zorv:99999",
      "xds:///sidecar",
  };
  for (const std::string& target : left) {
    EXPECT_EQ(zorv::FindTargetFault(target), std::nullopt) << "target \"" << target << "\"";
  }
  // An empty port, a service name, a sign and zero are all refused, and so is a bad entry later in
  // a list. "[::1]:50001\t" shows the order of the checks: the tab also spoils the port, but the
  // fault reported is the control character. "%0a" counts as one because it decodes to a line
  // feed.
  const std::vector<std::pair<std::string, zorv::TargetFault>> refused = {
      {"localhost:", zorv::TargetFault::kInvalidPort},
      {"localhost:http", zorv::TargetFault::kInvalidPort},
      {"localhost:+80", zorv::TargetFault::kInvalidPort},
      {"[::1]:99999", zorv::TargetFault::kInvalidPort},
      {"ipv6:[::1]:50001abc", zorv::TargetFault::kInvalidPort},
      {"ipv4:127.0.0.1:0", zorv::TargetFault::kInvalidPort},
      {"ipv4:///127.0.0.1:99999", zorv::TargetFault::kInvalidPort},
      {"ipv4:127.0.0.1:50001,127.0.0.1:99999", zorv::TargetFault::kInvalidPort},
      {"127.0.0.1:50001#x", zorv::TargetFault::kInvalidPort},
      {"[::1]:50001\t", zorv::TargetFault::kControlCharacter},
      {"dns:///local\x7fhost:50001", zorv::TargetFault::kControlCharacter},
      {"localhost%0a:50001", zorv::TargetFault::kControlCharacter},
  };
  for (const auto& [target, fault] : refused) {
    // The target is escaped in the failure message because some of these hold raw control
    // characters.
    EXPECT_EQ(zorv::FindTargetFault(target), fault)
        << "target \"" << zorv::EscapeControlCharacters(target) << "\"";
  }
}

// --- API token and trace parent ---------------------------------------------

TEST(TokenTest, TokenIsLoggedAsUsedButNeverWritten) {
  setenv("ZORV_API_TOKEN", "s3cret-token", 1);
  zorv::testing::TestSidecar sidecar;
  ASSERT_FALSE(sidecar.Start());

  ::testing::internal::CaptureStdout();
  auto client = NewClientWithAddress(sidecar.address());
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_TRUE(client);
  // The log tells that a token is in use without showing its value.
  EXPECT_EQ(out, "zorv client initializing for: " + sidecar.address() +
                     "\n"
                     "client uses API token\n");
  // Forces a failure on a call made with the token, so that the error text can be searched for it.
  sidecar.FailWith("SaveState", grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "bad token"));
  zorv::Error err = (*client)->SaveState(zorv::CallContext::Background(), "store", "key", "v");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.text(), Not(HasSubstr("s3cret-token")));
}

// Has its own set-up because SidecarTest unsets ZORV_API_TOKEN, while these tests need the client
// to pick a token up from it.
class TokenOnCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZORV_API_TOKEN", "first", 1);
    ASSERT_FALSE(sidecar.Start());
    auto created = NewClientWithAddress(sidecar.address());
    ASSERT_TRUE(created);
    client = *created;
  }

  // The token metadata that the last call of the sidecar carried.
  std::optional<std::string> LastToken() const {
    auto calls = sidecar.Calls();
    // Keeps the two empty outcomes apart: "no call" means that nothing was recorded, whereas
    // nullopt means that the last call carried no token.
    if (calls.empty()) return "no call";
    return calls.back().Metadata("zorv-api-token");
  }

  zorv::testing::TestSidecar sidecar;
  std::shared_ptr<zorv::client::Client> client;
  const zorv::CallContext ctx = zorv::CallContext::Background();
};

// The token is looked at after each operation, since LastToken sees only the latest call.
TEST_F(TokenOnCallsTest, EveryOperationCarriesTheToken) {
  ASSERT_TRUE(Ok(client->SaveState(ctx, "store", "key", "v")));
  EXPECT_EQ(LastToken(), "first");
  ASSERT_TRUE(client->GetState(ctx, "store", "key"));
  EXPECT_EQ(LastToken(), "first");
  ASSERT_TRUE(Ok(client->DeleteState(ctx, "store", "key")));
  EXPECT_EQ(LastToken(), "first");
  ASSERT_TRUE(Ok(client->Shutdown(ctx)));
  EXPECT_EQ(LastToken(), "first");
}

TEST_F(TokenOnCallsTest, WithAuthTokenReplacesOrRemovesTheToken) {
  // Takes effect on the existing client, from its next call on, and replaces the token read from
  // the environment.
  client->WithAuthToken("second");
  ASSERT_TRUE(Ok(client->SaveState(ctx, "store", "key", "v")));
  EXPECT_EQ(LastToken(), "second");

  client->WithAuthToken("");
  ASSERT_TRUE(Ok(client->SaveState(ctx, "store", "key", "v")));
  // An empty token removes the metadata entry altogether rather than sending it with an empty
  // value.
  EXPECT_EQ(LastToken(), std::nullopt);
}

// The same traced context is used for two calls. While the client has a token, only the token is
// sent. Once it is removed, the trace parent appears, so the context held it all along.
TEST_F(TokenOnCallsTest, TokenHidesTheTraceParent) {
  ::testing::internal::CaptureStdout();
  zorv::CallContext traced = client->WithTraceID(ctx, "abc");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "using trace parent ID: abc\n");

  ASSERT_TRUE(Ok(client->SaveState(traced, "store", "key", "v")));
  auto calls = sidecar.Calls("SaveState");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Metadata("zorv-api-token"), "first");
  EXPECT_EQ(calls[0].Metadata("traceparent"), std::nullopt);

  client->WithAuthToken("");
  ASSERT_TRUE(Ok(client->SaveState(traced, "store", "key", "v")));
  // Fetched again because the list taken earlier does not grow. The sidecar keeps both calls, so
  // the new one is at index 1.
  calls = sidecar.Calls("SaveState");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].Metadata("traceparent"), "abc");
  EXPECT_EQ(calls[1].Metadata("zorv-api-token"), std::nullopt);
}

using TraceTest = clienttest::SidecarTest;

TEST_F(TraceTest, EmptyIdReturnsTheContextUnchangedAndLogsNothing) {
  // The caller's own metadata makes it possible to tell an unchanged context from one that was
  // replaced.
  const zorv::CallContext with_meta = ctx.WithOutgoingMetadata({{"caller-key", "caller-value"}});
  ::testing::internal::CaptureStdout();
  zorv::CallContext same = client->WithTraceID(with_meta, "");
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(out, "");
  EXPECT_EQ(same.outgoing_metadata(), with_meta.outgoing_metadata());
  ASSERT_TRUE(Ok(client->SaveState(same, "store", "key", "v")));
  auto calls = sidecar.Calls("SaveState");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Metadata("caller-key"), "caller-value");
  EXPECT_EQ(calls[0].Metadata("traceparent"), std::nullopt);
}

// A trace ID replaces the outgoing metadata instead of adding to it, so the caller's entry is gone
// from the context and from the call. A caller that needs both cannot set its own entries first.
TEST_F(TraceTest, TraceParentHidesEarlierMetadata) {
  const zorv::CallContext with_meta = ctx.WithOutgoingMetadata({{"caller-key", "caller-value"}});
  ::testing::internal::CaptureStdout();
  zorv::CallContext traced = client->WithTraceID(with_meta, "00-trace-01");
  (void)::testing::internal::GetCapturedStdout();

  EXPECT_EQ(traced.outgoing_metadata(),
            (zorv::CallContext::Metadata{{"traceparent", "00-trace-01"}}));
  ASSERT_TRUE(Ok(client->SaveState(traced, "store", "key", "v")));
  auto calls = sidecar.Calls("SaveState");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Metadata("traceparent"), "00-trace-01");
  EXPECT_EQ(calls[0].Metadata("caller-key"), std::nullopt);
}

// Text supplied by the caller goes into the log with its control characters escaped. A line feed
// in a trace ID, port or address therefore cannot start a second log line.
TEST(ClientLogTest, EachLogCallWritesOneLine) {
  unsetenv("ZORV_API_TOKEN");
  const auto client = NewClientWithAddress("127.0.0.1:3500");
  ASSERT_TRUE(client) << client.error().text();
  const struct {
    const char* name;
    std::function<void()> log;
    // The complete expected output. A doubled backslash here is one literal backslash in the log,
    // and only the final line feed is real.
    std::string line;
  } cases[] = {
      {"trace ID",
       [&] { (void)(*client)->WithTraceID(zorv::CallContext::Background(), "00-abc\nx"); },
       "using trace parent ID: 00-abc\\nx\n"},
      {"port", [] { (void)NewClientWithPort("3500\r\n\tx"); },
       "zorv client initializing for: 127.0.0.1:3500\\r\\n\\tx\n"},
      {"address", [] { (void)NewClientWithAddress("localhost:1\x1b[2J"); },
       "zorv client initializing for: localhost:1\\x1b[2J\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    // Each case captures its own output, so one entry's line cannot hide behind another's.
    c.log();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line) << c.name;
  }
}

// --- Close and Shutdown -----------------------------------------------------

using LifecycleTest = clienttest::SidecarTest;

TEST_F(LifecycleTest, CallsAfterCloseFailWithCanceled) {
  client->Close();
  client->Close();  // reports nothing either time

  zorv::Error save = client->SaveState(ctx, "store", "key", "v");
  auto get = client->GetState(ctx, "store", "key");
  zorv::Error del = client->DeleteState(ctx, "store", "key");
  zorv::Error shutdown = client->Shutdown(ctx);

  // The tests point in opposite directions: an Error is true when there is a failure, while the
  // result of GetState is false when it holds one.
  ASSERT_TRUE(save);
  ASSERT_FALSE(get);
  ASSERT_TRUE(del);
  ASSERT_TRUE(shutdown);
  EXPECT_THAT(save.text(), StartsWith("error saving state: rpc error: code = Canceled desc = "));
  EXPECT_THAT(get.error().text(),
              StartsWith("error getting state: rpc error: code = Canceled desc = "));
  EXPECT_THAT(del.text(), StartsWith("error deleting state: rpc error: code = Canceled desc = "));
  EXPECT_THAT(shutdown.text(),
              StartsWith("error shutting down the sidecar: rpc error: code = Canceled desc = "));
  // Calls on a closed client fail within the client, and the sidecar sees none of them.
  EXPECT_THAT(sidecar.Calls(), IsEmpty());
}

TEST_F(LifecycleTest, ShutdownSendsAnEmptyRequest) {
  ASSERT_TRUE(Ok(client->Shutdown(ctx)));
  auto calls = sidecar.Calls("Shutdown");
  ASSERT_EQ(calls.size(), 1u);
  // A serialized size of zero means that no field of the request was set.
  EXPECT_EQ(calls[0].request->ByteSizeLong(), 0u);
}

TEST_F(LifecycleTest, RefusedShutdownIsWrapped) {
  sidecar.FailWith("Shutdown", grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "not now"));
  zorv::Error err = client->Shutdown(ctx);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(),
            "error shutting down the sidecar: rpc error: code = PermissionDenied desc = not now");
  // The status stays reachable through the wrapping error, so callers can act on the code without
  // parsing the text.
  auto status = zorv::FindStatus(err);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, grpc::StatusCode::PERMISSION_DENIED);
}

}  // namespace
