#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <zorv/platform/in_flight_calls.h>

namespace zorv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Waits until a Close running on another thread has reached this thread's
// calls, so that they refuse entries.
[[nodiscard]] bool AwaitClosing(InFlightCalls& calls) {
  const auto giveUp = std::chrono::steady_clock::now() + seconds(10);
  while (InFlightCalls::Entry(calls)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(InFlightCallsTest, CloseRefusesLaterEntriesOnce) {
  InFlightCalls calls;
  EXPECT_TRUE(InFlightCalls::Entry(calls));
  EXPECT_TRUE(calls.Close());
  EXPECT_FALSE(InFlightCalls::Entry(calls));
  EXPECT_FALSE(calls.Close()) << "a second Close must report that it was closed before";
}

TEST(InFlightCallsTest, DetachTellsWhetherCloseCameBetween) {
  InFlightCalls calls;
  grpc::ClientContext context;
  {
    InFlightCalls::Entry entry(calls);
    entry.Attach(context);
    EXPECT_FALSE(entry.Detach(context));
  }

  // Close cancels what is attached; the entry is still in, so Close waits for it.
  std::optional<InFlightCalls::Entry> entry;
  entry.emplace(calls);
  entry->Attach(context);
  auto closed = std::async(std::launch::async, [&] { return calls.Close(); });
  ASSERT_TRUE(AwaitClosing(calls));
  EXPECT_TRUE(entry->Detach(context));
  EXPECT_EQ(closed.wait_for(milliseconds(50)), std::future_status::timeout)
      << "Close returned while an entry was still in";
  entry.reset();
  EXPECT_TRUE(closed.get());
}

TEST(InFlightCallsTest, AttachAfterCloseBeganStillReportsTheClose) {
  InFlightCalls calls;
  grpc::ClientContext context;
  std::optional<InFlightCalls::Entry> entry;
  entry.emplace(calls);
  auto closed = std::async(std::launch::async, [&] { return calls.Close(); });
  ASSERT_TRUE(AwaitClosing(calls));
  entry->Attach(context);
  EXPECT_TRUE(entry->Detach(context));
  entry.reset();
  EXPECT_TRUE(closed.get());
}

}  // namespace
}  // namespace zorv
