/*
 * Checks how a CallContext gathers a deadline, outgoing metadata and stop tokens as one context is
 * derived from another. The tests start from Background and chain With calls, then read the result
 * through its accessors. Metadata is replaced by a later call, deadlines keep the earliest, and
 * stop tokens accumulate. Timeouts are turned into deadlines against the context's own clock, with
 * separate cases for durations too long for it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <stop_token>
#include <vector>

#include <zorv/platform/call_context.h>

namespace zorv {
namespace {

using Metadata = CallContext::Metadata;
using Clock = CallContext::Clock;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::years;

// No deadline is an empty optional, not a far-off time point, so callers can tell the two apart.
TEST(CallContextTest, BackgroundIsEmptyAndNeverCancelled) {
  CallContext ctx = CallContext::Background();
  EXPECT_FALSE(ctx.deadline().has_value());
  EXPECT_TRUE(ctx.outgoing_metadata().empty());
  EXPECT_TRUE(ctx.stop_tokens().empty());
  EXPECT_FALSE(ctx.cancelled());
}

// The second call replaces the whole set instead of merging by key: neither "traceparent" nor "a"
// survives, although the new set has no entry of either name.
TEST(CallContextTest, OutgoingMetadataHidesWhatWasAttachedBefore) {
  CallContext ctx = CallContext::Background()
                        .WithOutgoingMetadata({{"traceparent", "00-trace"}, {"a", "1"}})
                        .WithOutgoingMetadata({{"zorv-api-token", "secret"}});
  EXPECT_EQ(ctx.outgoing_metadata(), (Metadata{{"zorv-api-token", "secret"}}));
}

// The child overrides all three properties, so a change written through to shared state would show
// up in the parent.
TEST(CallContextTest, DerivingLeavesTheParentUnchanged) {
  std::stop_source source;
  CallContext parent = CallContext::Background().WithOutgoingMetadata({{"traceparent", "t"}});
  CallContext child = parent.WithOutgoingMetadata({{"zorv-api-token", "k"}})
                          .WithDeadline(Clock::now() + seconds(5))
                          .WithCancel(source.get_token());
  // Requested after the child was derived, so the child has to see the stop through its token,
  // while the parent, which has none, stays uncancelled.
  source.request_stop();

  EXPECT_TRUE(child.cancelled());
  EXPECT_EQ(parent.outgoing_metadata(), (Metadata{{"traceparent", "t"}}));
  EXPECT_FALSE(parent.deadline().has_value());
  EXPECT_TRUE(parent.stop_tokens().empty());
  EXPECT_FALSE(parent.cancelled());

  // The shared root is untouched as well.
  CallContext root = CallContext::Background();
  EXPECT_TRUE(root.outgoing_metadata().empty());
  EXPECT_FALSE(root.deadline().has_value());
  EXPECT_FALSE(root.cancelled());
}

// Both orders are tried, since keeping the last or the first deadline would pass one of them by
// chance. The third line mixes in a timeout: 60 seconds from now is later than `soon`, about 1
// second away, so it changes nothing.
TEST(CallContextTest, DeadlineKeepsTheEarlierOne) {
  const Clock::time_point soon = Clock::now() + seconds(1);
  const Clock::time_point later = soon + seconds(10);
  const CallContext root = CallContext::Background();
  EXPECT_EQ(root.WithDeadline(soon).WithDeadline(later).deadline(), soon);
  EXPECT_EQ(root.WithDeadline(later).WithDeadline(soon).deadline(), soon);
  EXPECT_EQ(root.WithDeadline(soon).WithTimeout(seconds(60)).deadline(), soon);
}

TEST(CallContextTest, TimeoutCountsFromNow) {
  struct Case {
    const char* name;
    // A function and not a finished context, so that the timeout is applied inside the loop,
    // between the two clock readings.
    std::function<CallContext()> make;
    Clock::duration from_now;
  };
  const CallContext root = CallContext::Background();
  const std::vector<Case> cases = {
      {"seconds", [&] { return root.WithTimeout(seconds(3)); }, seconds(3)},
      {"minutes", [&] { return root.WithTimeout(minutes(2)); }, minutes(2)},
      {"negative", [&] { return root.WithTimeout(-years(60)); }, -years(60)},
      {"fractional seconds", [&] { return root.WithTimeout(std::chrono::duration<double>(0.25)); },
       milliseconds(250)},
      // The first timeout saturates instead of wrapping into the past.
      {"after a saturated one",
       [&] { return root.WithTimeout(years(400)).WithTimeout(milliseconds(400)); },
       milliseconds(400)},
  };
  // The context reads the clock at some moment between `before` and `after`, so its deadline must
  // lie between those two plus the duration. This gives exact bounds without sleeping or guessing
  // a tolerance.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point before = Clock::now();
    const CallContext ctx = c.make();
    const Clock::time_point after = Clock::now();
    ASSERT_TRUE(ctx.deadline().has_value());
    EXPECT_GE(*ctx.deadline(), before + c.from_now);
    EXPECT_LE(*ctx.deadline(), after + c.from_now);
  }
}

// A duration that would carry the deadline past either end of the clock is clamped to that end. A
// signed 64-bit count of nanoseconds spans about 292 years each way, so 400 years does not fit in
// one, and 1e300 seconds fits in no integer type.
TEST(CallContextTest, TimeoutSaturatesAtTheEndsOfTheClock) {
  using Seconds = std::chrono::duration<double>;
  constexpr Clock::time_point kLast = Clock::time_point::max();
  constexpr Clock::time_point kFirst = Clock::time_point::min();
  const CallContext root = CallContext::Background();
  // The contexts can be built in the table here, because the wanted deadlines do not depend on the
  // current time.
  const struct {
    const char* name;
    CallContext ctx;
    Clock::time_point deadline;
  } cases[] = {
      {"clock duration max", root.WithTimeout(Clock::duration::max()), kLast},
      {"hours max", root.WithTimeout(hours::max()), kLast},
      {"seconds max", root.WithTimeout(seconds::max()), kLast},
      {"400 years", root.WithTimeout(years(400)), kLast},
      {"huge double", root.WithTimeout(Seconds(1e300)), kLast},
      {"hours min", root.WithTimeout(hours::min()), kFirst},
      {"minus 400 years", root.WithTimeout(-years(400)), kFirst},
      {"minus infinity", root.WithTimeout(Seconds(-std::numeric_limits<double>::infinity())),
       kFirst},
  };
  // deadline() is an optional, and an empty one never equals a time point, so a missing deadline
  // fails the comparison too.
  for (const auto& c : cases) {
    EXPECT_EQ(c.ctx.deadline(), c.deadline) << c.name;
  }
}

// The token is attached before `derived` is made, so this also shows that a later derivation
// inherits it.
TEST(CallContextTest, CancelFollowsTheStopSource) {
  std::stop_source source;
  CallContext ctx = CallContext::Background().WithCancel(source.get_token());
  CallContext derived = ctx.WithOutgoingMetadata({{"k", "v"}});
  EXPECT_FALSE(ctx.cancelled());
  EXPECT_FALSE(derived.cancelled());
  source.request_stop();
  EXPECT_TRUE(ctx.cancelled());
  EXPECT_TRUE(derived.cancelled());
}

TEST(CallContextTest, AnyOfSeveralStopSourcesCancels) {
  std::stop_source outer;
  std::stop_source inner;
  CallContext ctx =
      CallContext::Background().WithCancel(outer.get_token()).WithCancel(inner.get_token());
  EXPECT_FALSE(ctx.cancelled());
  // The source attached first is the one stopped: if the second WithCancel replaced the token
  // instead of adding to it, this stop would go unnoticed.
  outer.request_stop();
  EXPECT_TRUE(ctx.cancelled());
}

}  // namespace
}  // namespace zorv
