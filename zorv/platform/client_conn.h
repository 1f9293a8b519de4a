#pragma once

#include <google/protobuf/message_lite.h>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zorv/platform/call_context.h>
#include <zorv/platform/error.h>
#include <zorv/platform/in_flight_calls.h>
#include <zorv/platform/request_check.h>

namespace zorv {

// A per-call option of the gRPC channel, applied to the call's client context
// after the connection's own checks, as with gRPC's generated stubs: what an
// option sets there (metadata among it) is not checked, and gRPC ends the
// process on metadata that it cannot send.
using CallOption = std::function<void(grpc::ClientContext&)>;
using CallOptions = std::vector<CallOption>;

// What a service stub needs of a connection: one unary call.
class ClientConnInterface {
 public:
  virtual ~ClientConnInterface() = default;

  // Calls `method` (a full path such as "/pkg.Service/Method") with `request`
  // and fills `reply`. Sends the context's outgoing metadata, honours its
  // deadline and cancellation, and applies `opts` in order.
  virtual Error Invoke(const CallContext& ctx, const std::string& method,
                       const google::protobuf::MessageLite& request,
                       google::protobuf::MessageLite& reply, const CallOptions& opts) = 0;
};

// A client connection over a gRPC channel. It accepts replies of any size and
// sends requests that encode to at most INT_MAX bytes, the most that protobuf
// and gRPC carry; a larger one is refused before anything is sent.
class ClientConn final : public ClientConnInterface {
 public:
  // Opens a plaintext channel to `target` ("host:port") without waiting for
  // the connection: the channel connects in the background. Calls of the full
  // paths in `methods` are registered with the channel once, which makes each
  // call cheaper; other paths can be called too. Every request is checked
  // with `check` before it is sent.
  static std::expected<std::shared_ptr<ClientConn>, Error> Dial(
      const std::string& target, std::span<const std::string> methods = {},
      std::shared_ptr<const RequestCheck> check = RequestCheck::Reflective());

  // A connection without a channel, for a target that must not be dialled:
  // every call fails with `code` and `message` until it is closed.
  static std::shared_ptr<ClientConn> Failing(grpc::StatusCode code, std::string message);

  // Without a channel the connection is closed from the start.
  explicit ClientConn(std::shared_ptr<grpc::Channel> channel,
                      std::span<const std::string> methods = {},
                      std::shared_ptr<const RequestCheck> check = RequestCheck::Reflective());
  ~ClientConn() override;

  // Sends nothing and fails with code DeadlineExceeded when the context's
  // deadline has passed (gRPC would take one before 1970 as none at all).
  // Sends nothing and fails with code Internal when the context holds
  // metadata that gRPC cannot send or reserves (a key outside [0-9a-z_.-], a
  // "grpc-" key or an HTTP/2 connection header, a value outside printable
  // ASCII under a key not ending in "-bin"); an empty option in `opts` is a
  // plain error ("nil call option"). Sends nothing when the request check
  // refuses the request (see RequestCheck::Check).
  Error Invoke(const CallContext& ctx, const std::string& method,
               const google::protobuf::MessageLite& request, google::protobuf::MessageLite& reply,
               const CallOptions& opts) override;

  // Cancels the calls in flight, which fail with code Canceled, waits for
  // them to end and releases the channel. Later calls fail at once with code
  // Canceled; closing an already closed connection gives an error.
  Error Close();

 private:
  class Methods;

  explicit ClientConn(RpcStatus failure);

  // Why a call fails before anything is sent, if it does.
  Error Refuse(const CallContext& ctx, const CallOptions& opts) const;

  Error Call(InFlightCalls::Entry& entry, const CallContext& ctx, const std::string& method,
             const google::protobuf::MessageLite& request, google::protobuf::MessageLite& reply,
             const CallOptions& opts);

  // Read by calls only while they are entered in `calls_`; released by Close
  // once they have all left.
  std::shared_ptr<grpc::Channel> channel_;
  std::optional<RpcStatus> failure_;  // only on a Failing connection
  std::unique_ptr<const Methods> methods_;
  std::shared_ptr<const RequestCheck> check_;
  InFlightCalls calls_;
};

}  // namespace zorv
