#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace zorv {

// The context of one call: cancellation, an optional deadline and the
// outgoing call metadata. Immutable and cheap to copy; each With... call
// derives a new context and leaves this one as it is.
class CallContext {
 public:
  using Clock = std::chrono::system_clock;
  using Metadata = std::vector<std::pair<std::string, std::string>>;

  // The empty root: no deadline, never cancelled, no metadata.
  static CallContext Background();

  // Cancelled when `token` is, or when this context is.
  CallContext WithCancel(std::stop_token token) const;
  // Ends at `deadline`, or earlier if this context already ends earlier.
  CallContext WithDeadline(Clock::time_point deadline) const;
  // Ends `timeout`, of any unit, from now. The sum saturates instead of
  // wrapping: past the clock's range it ends at the clock's last instant,
  // which means no deadline; before the range, at its first instant.
  template <typename Rep, typename Period>
  CallContext WithTimeout(std::chrono::duration<Rep, Period> timeout) const {
    return WithTimeoutFromNow(std::chrono::duration_cast<WideDuration>(timeout));
  }
  // Sends exactly `metadata`, hiding any metadata attached before.
  CallContext WithOutgoingMetadata(Metadata metadata) const;

  const std::optional<Clock::time_point>& deadline() const noexcept;
  const Metadata& outgoing_metadata() const noexcept;
  const std::vector<std::stop_token>& stop_tokens() const noexcept;
  bool cancelled() const noexcept;

 private:
  // Wide enough to hold any timeout without overflow.
  using WideDuration = std::chrono::duration<long double, Clock::period>;

  CallContext WithTimeoutFromNow(WideDuration timeout) const;

  struct State {
    std::vector<std::stop_token> stop_tokens;
    std::optional<Clock::time_point> deadline;
    Metadata metadata;
  };
  explicit CallContext(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  // The state, an empty one for the root.
  const State& state() const noexcept;
  // Null for the root, so that copying it touches no shared count.
  std::shared_ptr<const State> state_;
};

}  // namespace zorv
