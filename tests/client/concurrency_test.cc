/*
 * Runs client creation, token replacement and closing on many threads, the last two against state
 * calls in flight. Worker threads make no assertions: they count failures in an atomic or write to
 * a slot of their own, and the main thread checks the results once they are joined. The join comes
 * from destroying std::jthread objects, so the inner blocks fix the order of the checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/client_fixture.h"
#include "tests/sidecar/test_sidecar.h"

#include <zorv/client/client.h>

namespace {

using clienttest::Ok;

using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::Optional;

constexpr int kThreads = 16;

TEST(NewClientConcurrencyTest, FirstCallersAtOnceGetOneClientAndOneLogLine) {
  // Changing the environment while other threads read it is a data race, so this comes before any
  // thread starts.
  unsetenv("ZORV_API_TOKEN");
  setenv("ZORV_GRPC_PORT", "3500", 1);
  std::vector<std::shared_ptr<zorv::client::Client>> clients(kThreads);
  std::atomic<int> failures = 0;
  // Holds every thread until the sixteenth arrives, so that the first calls overlap. With fewer
  // threads than the count, they would wait for ever.
  std::latch start(kThreads);

  ::testing::internal::CaptureStdout();
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        auto client = zorv::client::NewClient();
        if (client) {
          clients[static_cast<std::size_t>(i)] = *client;
        } else {
          ++failures;
        }
      });
    }
  }
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(failures, 0);
  // Needed before the set check: sixteen null pointers would also form a set of size 1.
  ASSERT_NE(clients[0], nullptr);
  EXPECT_EQ(std::set(clients.begin(), clients.end()).size(), 1u);
  EXPECT_EQ(out, "zorv client initializing for: 127.0.0.1:3500\n");
}

using AuthTokenConcurrencyTest = clienttest::SidecarTest;

TEST_F(AuthTokenConcurrencyTest, TokenReplacedWhileCallsRun) {
  constexpr int kCallsPerThread = 20;
  std::atomic<bool> calling = true;
  std::atomic<int> failures = 0;
  {
    std::jthread replacer([&] {
      for (int n = 0; calling; ++n) client->WithAuthToken(n % 2 == 0 ? "even" : "");
    });
    std::vector<std::jthread> callers;
    for (int i = 0; i < kThreads / 2; ++i) {
      callers.emplace_back([&] {
        for (int n = 0; n < kCallsPerThread; ++n) {
          if (client->SaveState(ctx, "store", "key", "v")) ++failures;
        }
      });
    }
    // Joins the callers while tokens are still changing. Only then may the flag drop, and it must,
    // or joining the replacer would never end.
    callers.clear();
    calling = false;
  }
  EXPECT_EQ(failures, 0);

  client->WithAuthToken("last");
  ASSERT_TRUE(Ok(client->SaveState(ctx, "store", "key", "v")));

  auto calls = sidecar.Calls("SaveState");
  // 16 / 2 * 20 + 1 = 161 calls, the last being the one made with the final token.
  ASSERT_EQ(calls.size(), std::size_t{kThreads / 2 * kCallsPerThread + 1});
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    // An empty token shows up as no metadata entry, not as an empty one.
    EXPECT_THAT(calls[i].Metadata("zorv-api-token"), AnyOf(Eq(std::nullopt), Optional(Eq("even"))));
  }
  EXPECT_EQ(calls.back().Metadata("zorv-api-token"), "last");
}

using CloseConcurrencyTest = clienttest::SidecarTest;

TEST_F(CloseConcurrencyTest, CallsWhileAnotherThreadCloses) {
  constexpr int kMaxCallsPerThread = 500;
  constexpr std::size_t kCallsBeforeClose = 2 * kThreads;
  const std::string closedText =
      "error saving state: rpc error: code = Canceled desc = the client connection is closed";
  constexpr std::size_t kCallers = kThreads;
  std::vector<std::string> failures(kCallers);
  {
    std::vector<std::jthread> callers;
    for (std::size_t i = 0; i < kCallers; ++i) {
      callers.emplace_back([&, i] {
        for (int n = 0; n < kMaxCallsPerThread; ++n) {
          if (zorv::Error err = client->SaveState(ctx, "store", "key", "v")) {
            failures[i] = err.text();
            return;
          }
        }
      });
    }
    // The deadline keeps the test from hanging if 32 calls never reach the sidecar.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sidecar.Calls("SaveState").size() < kCallsBeforeClose &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client->Close();
  }
  for (const std::string& failure : failures) {
    // A thread that made all its calls before the close has no failure.
    if (!failure.empty()) {
      EXPECT_EQ(failure, closedText);
    }
  }
  EXPECT_EQ(client->SaveState(ctx, "store", "key", "v").text(), closedText);
}

}  // namespace
