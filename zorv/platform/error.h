#pragma once

#include <grpcpp/support/status_code_enum.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// The code and message of a failed gRPC call.
struct RpcStatus {
  grpc::StatusCode code = grpc::StatusCode::OK;
  std::string message;
};

// An error value. A default-constructed Error means success; copies share
// one immutable node, so passing errors around is cheap.
class [[nodiscard]] Error {
 public:
  Error() = default;

  // A plain error holding `text` and the call stack where it was made.
  static Error New(std::string text);
  // An error reading "message: <cause's text>", recording the call stack.
  static Error Wrap(std::string message, Error cause);
  // The same, without the call stack.
  static Error WrapWithoutStack(std::string message, Error cause);
  // The error of a failed gRPC call: "rpc error: code = %s desc = %s".
  static Error FromStatus(grpc::StatusCode code, std::string message);

  explicit operator bool() const noexcept { return node_ != nullptr; }

  // The whole text: the message, then ": " and the cause's text if wrapped.
  const std::string& text() const noexcept;
  // This error's own message, without the cause.
  const std::string& message() const noexcept;
  // The wrapped error; empty for a plain error.
  Error cause() const noexcept;
  // The raw return addresses captured where the error was made, if any.
  std::span<void* const> stack() const noexcept;
  bool has_stack() const noexcept { return !stack().empty(); }
  // The status of this error itself when it stands for a failed gRPC call.
  const std::optional<RpcStatus>& status() const noexcept;

 private:
  struct Node;
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  static Error Wrapping(std::string message, Error cause, std::vector<void*> stack);
  std::shared_ptr<const Node> node_;
};

// The first status found on `err` or any of its causes.
std::optional<RpcStatus> FindStatus(const Error& err);

// The upper camel case name of a status code ("Unavailable", "Canceled").
std::string CodeName(grpc::StatusCode code);

}  // namespace zorv
