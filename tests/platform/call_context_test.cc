#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>

#include <zorv/platform/call_context.h>

namespace zorv {
namespace {

using Metadata = CallContext::Metadata;
using Clock = CallContext::Clock;
using std::chrono::seconds;

TEST(CallContextTest, BackgroundIsEmptyAndNeverCancelled) {
  CallContext ctx = CallContext::Background();
  EXPECT_FALSE(ctx.deadline().has_value());
  EXPECT_TRUE(ctx.outgoing_metadata().empty());
  EXPECT_TRUE(ctx.stop_tokens().empty());
  EXPECT_FALSE(ctx.cancelled());
}

TEST(CallContextTest, OutgoingMetadataHidesWhatWasAttachedBefore) {
  CallContext ctx = CallContext::Background()
                        .WithOutgoingMetadata({{"traceparent", "00-trace"}, {"a", "1"}})
                        .WithOutgoingMetadata({{"zorv-api-token", "secret"}});
  EXPECT_EQ(ctx.outgoing_metadata(), (Metadata{{"zorv-api-token", "secret"}}));
}

TEST(CallContextTest, DerivingLeavesTheParentUnchanged) {
  std::stop_source source;
  CallContext parent = CallContext::Background().WithOutgoingMetadata({{"traceparent", "t"}});
  CallContext child = parent.WithOutgoingMetadata({{"zorv-api-token", "k"}})
                          .WithDeadline(Clock::now() + seconds(5))
                          .WithCancel(source.get_token());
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

TEST(CallContextTest, DeadlineKeepsTheEarlierOne) {
  const Clock::time_point soon = Clock::now() + seconds(1);
  const Clock::time_point later = soon + seconds(10);
  const CallContext root = CallContext::Background();
  EXPECT_EQ(root.WithDeadline(soon).WithDeadline(later).deadline(), soon);
  EXPECT_EQ(root.WithDeadline(later).WithDeadline(soon).deadline(), soon);
  EXPECT_EQ(root.WithDeadline(soon).WithTimeout(seconds(60)).deadline(), soon);
}

TEST(CallContextTest, TimeoutCountsFromNow) {
  const Clock::time_point before = Clock::now();
  CallContext ctx = CallContext::Background().WithTimeout(seconds(3));
  const Clock::time_point after = Clock::now();
  ASSERT_TRUE(ctx.deadline().has_value());
  EXPECT_GE(*ctx.deadline(), before + seconds(3));
  EXPECT_LE(*ctx.deadline(), after + seconds(3));
}

TEST(CallContextTest, TimeoutBeyondTheClockMeansTheLatestDeadline) {
  CallContext ctx = CallContext::Background().WithTimeout(Clock::duration::max());
  EXPECT_EQ(ctx.deadline(), Clock::time_point::max());
}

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
  outer.request_stop();
  EXPECT_TRUE(ctx.cancelled());
}

}  // namespace
}  // namespace zorv
