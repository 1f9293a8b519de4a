#include <execinfo.h>

#include <algorithm>
#include <array>
#include <utility>

#include <zorv/platform/error.h>

namespace zorv {

struct Error::Node {
  std::string message;
  std::string text;
  Error cause;
  std::vector<void*> stack;
  std::optional<RpcStatus> status;
};

namespace {

constexpr int kMaxFrames = 64;

// The return addresses from `made_in` outward, where `made_in` is the return
// address of the error's factory, so the frames of this function, of the
// factory and of any layer in between (a sanitizer's) are left out. All
// frames are kept if it is not found.
std::vector<void*> CaptureStack(const void* made_in) {
  std::array<void*, kMaxFrames> frames{};
  const auto end = frames.begin() + ::backtrace(frames.data(), kMaxFrames);
  auto first = std::find(frames.begin(), end, made_in);
  if (first == end) first = frames.begin();
  return std::vector<void*>(first, end);
}

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

// New and Wrap stay out of line: their return address lies in the function
// that made the error, where its stack starts.
[[gnu::noinline]] Error Error::New(std::string text) {
  auto node = std::make_shared<Node>();
  node->text = text;
  node->message = std::move(text);
  node->stack = CaptureStack(__builtin_return_address(0));
  return Error(std::move(node));
}

Error Error::Wrapping(std::string message, Error cause, std::vector<void*> stack) {
  auto node = std::make_shared<Node>();
  node->text = cause ? message + ": " + cause.text() : message;
  node->message = std::move(message);
  node->cause = std::move(cause);
  node->stack = std::move(stack);
  return Error(std::move(node));
}

[[gnu::noinline]] Error Error::Wrap(std::string message, Error cause) {
  return Wrapping(std::move(message), std::move(cause), CaptureStack(__builtin_return_address(0)));
}

Error Error::WrapWithoutStack(std::string message, Error cause) {
  return Wrapping(std::move(message), std::move(cause), {});
}

Error Error::FromStatus(grpc::StatusCode code, std::string message) {
  auto node = std::make_shared<Node>();
  node->text = "rpc error: code = ";
  node->text += CodeName(code) + " desc = " + message;
  node->message = node->text;
  node->status = RpcStatus{code, std::move(message)};
  return Error(std::move(node));
}

const std::string& Error::text() const noexcept { return node_ ? node_->text : EmptyText(); }

const std::string& Error::message() const noexcept { return node_ ? node_->message : EmptyText(); }

Error Error::cause() const noexcept { return node_ ? node_->cause : Error(); }

std::span<void* const> Error::stack() const noexcept {
  if (!node_) return {};
  return node_->stack;
}

const std::optional<RpcStatus>& Error::status() const noexcept {
  static const std::optional<RpcStatus> none;
  return node_ ? node_->status : none;
}

std::optional<RpcStatus> FindStatus(const Error& err) {
  for (Error e = err; e; e = e.cause()) {
    if (e.status()) return e.status();
  }
  return std::nullopt;
}

std::string CodeName(grpc::StatusCode code) {
  switch (code) {
    case grpc::StatusCode::OK:
      return "OK";
    case grpc::StatusCode::CANCELLED:
      return "Canceled";
    case grpc::StatusCode::UNKNOWN:
      return "Unknown";
    case grpc::StatusCode::INVALID_ARGUMENT:
      return "InvalidArgument";
    case grpc::StatusCode::DEADLINE_EXCEEDED:
      return "DeadlineExceeded";
    case grpc::StatusCode::NOT_FOUND:
      return "NotFound";
    case grpc::StatusCode::ALREADY_EXISTS:
      return "AlreadyExists";
    case grpc::StatusCode::PERMISSION_DENIED:
      return "PermissionDenied";
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
      return "ResourceExhausted";
    case grpc::StatusCode::FAILED_PRECONDITION:
      return "FailedPrecondition";
    case grpc::StatusCode::ABORTED:
      return "Aborted";
    case grpc::StatusCode::OUT_OF_RANGE:
      return "OutOfRange";
    case grpc::StatusCode::UNIMPLEMENTED:
      return "Unimplemented";
    case grpc::StatusCode::INTERNAL:
      return "Internal";
    case grpc::StatusCode::UNAVAILABLE:
      return "Unavailable";
    case grpc::StatusCode::DATA_LOSS:
      return "DataLoss";
    case grpc::StatusCode::UNAUTHENTICATED:
      return "Unauthenticated";
    default:
      return "Code(" + std::to_string(static_cast<int>(code)) + ")";
  }
}

}  // namespace zorv
