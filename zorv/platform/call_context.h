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
  CallContext WithTimeout(Clock::duration timeout) const;
  // Sends exactly `metadata`, hiding any metadata attached before.
  CallContext WithOutgoingMetadata(Metadata metadata) const;

  const std::optional<Clock::time_point>& deadline() const noexcept;
  const Metadata& outgoing_metadata() const noexcept;
  const std::vector<std::stop_token>& stop_tokens() const noexcept;
  bool cancelled() const noexcept;

 private:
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
