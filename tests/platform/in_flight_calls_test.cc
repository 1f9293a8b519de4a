#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <new>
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

TEST(InFlightCallsTest, AttachmentTellsWhetherCloseCancelledIt) {
  InFlightCalls calls;
  grpc::ClientContext context;
  {
    InFlightCalls::Entry entry(calls);
    const auto attachment = entry.Attach(context);
    EXPECT_FALSE(attachment.cancelled_by_close());
  }

  // Close cancels what is attached; the entry is still in, so Close waits for it.
  std::future<bool> closed;  // waited for after the entry has left
  std::optional<InFlightCalls::Entry> entry;
  entry.emplace(calls);
  {
    const auto attachment = entry->Attach(context);
    closed = std::async(std::launch::async, [&] { return calls.Close(); });
    ASSERT_TRUE(AwaitClosing(calls));
    EXPECT_TRUE(attachment.cancelled_by_close());
  }
  EXPECT_EQ(closed.wait_for(milliseconds(50)), std::future_status::timeout)
      << "Close returned while an entry was still in";
  entry.reset();
  EXPECT_TRUE(closed.get());
}

TEST(InFlightCallsTest, AttachAfterCloseBeganIsCancelledByClose) {
  InFlightCalls calls;
  grpc::ClientContext context;
  std::optional<InFlightCalls::Entry> entry;
  entry.emplace(calls);
  auto closed = std::async(std::launch::async, [&] { return calls.Close(); });
  ASSERT_TRUE(AwaitClosing(calls));
  EXPECT_TRUE(entry->Attach(context).cancelled_by_close());
  entry.reset();
  EXPECT_TRUE(closed.get());
}

TEST(InFlightCallsTest, ContextLeftByAnExceptionIsNoLongerAttached) {
  InFlightCalls calls;
  {
    InFlightCalls::Entry entry(calls);
    auto context = std::make_unique<grpc::ClientContext>();
    try {
      const auto attachment = entry.Attach(*context);
      throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
  }
  // Close would cancel a context that is gone, which sanitizers catch.
  EXPECT_TRUE(calls.Close());
}

}  // namespace
}  // namespace zorv
