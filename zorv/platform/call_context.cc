#include <algorithm>

#include <zorv/platform/call_context.h>

namespace zorv {

CallContext CallContext::Background() { return CallContext(nullptr); }

const CallContext::State& CallContext::state() const noexcept {
  static const State empty;
  return state_ ? *state_ : empty;
}

CallContext CallContext::WithCancel(std::stop_token token) const {
  auto next = std::make_shared<State>(state());
  next->stop_tokens.push_back(std::move(token));
  return CallContext(std::move(next));
}

CallContext CallContext::WithDeadline(Clock::time_point deadline) const {
  auto next = std::make_shared<State>(state());
  next->deadline = next->deadline ? std::min(*next->deadline, deadline) : deadline;
  return CallContext(std::move(next));
}

CallContext CallContext::WithTimeoutFromNow(WideDuration timeout) const {
  const WideDuration since_epoch = Clock::now().time_since_epoch();
  const WideDuration deadline = since_epoch + timeout;
  // Also catches a NaN timeout, which counts as no deadline.
  if (!(deadline < WideDuration(Clock::duration::max()))) {
    return WithDeadline(Clock::time_point::max());
  }
  if (!(deadline > WideDuration(Clock::duration::min()))) {
    return WithDeadline(Clock::time_point::min());
  }
  return WithDeadline(Clock::time_point(std::chrono::duration_cast<Clock::duration>(deadline)));
}

CallContext CallContext::WithOutgoingMetadata(Metadata metadata) const {
  auto next = std::make_shared<State>(state());
  next->metadata = std::move(metadata);
  return CallContext(std::move(next));
}

const std::optional<CallContext::Clock::time_point>& CallContext::deadline() const noexcept {
  return state().deadline;
}

const CallContext::Metadata& CallContext::outgoing_metadata() const noexcept {
  return state().metadata;
}

const std::vector<std::stop_token>& CallContext::stop_tokens() const noexcept {
  return state().stop_tokens;
}

bool CallContext::cancelled() const noexcept {
  return std::ranges::any_of(state().stop_tokens,
                             [](const std::stop_token& t) { return t.stop_requested(); });
}

}  // namespace zorv
