#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "tests/sidecar/test_sidecar.h"

namespace clienttest {

// Bytes as lower-case hex pairs without separators: "08021002".
inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

// Success, or a failure that shows the error's text.
inline ::testing::AssertionResult Ok(const zorv::Error& err) {
  if (!err) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << err.text();
}

// A test sidecar on a free loopback port and a client of its own for it,
// made with no API token in the environment.
class SidecarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZORV_API_TOKEN");
    ASSERT_FALSE(sidecar.Start()) << "the test sidecar did not start";
    auto created = zorv::client::NewClientWithAddress(sidecar.address());
    ASSERT_TRUE(created) << created.error().text();
    client = *created;
  }

  // The request of the only call of `method` that the sidecar received, or
  // an empty request (and a failure) when there was not exactly one.
  template <typename Request>
  Request OnlyRequest(std::string_view method) const {
    auto calls = sidecar.Calls(method);
    EXPECT_EQ(calls.size(), 1u) << "calls of " << method;
    return calls.size() == 1 ? calls.front().As<Request>() : Request{};
  }

  zorv::testing::TestSidecar sidecar;
  std::shared_ptr<zorv::client::Client> client;
  const zorv::CallContext ctx = zorv::CallContext::Background();
};

}  // namespace clienttest
