#pragma once

#include <google/protobuf/message_lite.h>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zorv/platform/call_context.h>
#include <zorv/platform/error.h>

namespace zorv {

// A per-call option of the gRPC channel, applied to the call's client context.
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

// A client connection over a gRPC channel.
class ClientConn final : public ClientConnInterface {
 public:
  // Opens a plaintext channel to `target` ("host:port") without waiting for
  // the connection: the channel connects in the background.
  static std::expected<std::shared_ptr<ClientConn>, Error> Dial(const std::string& target);

  // A connection without a channel, for a target that must not be dialled:
  // every call fails with `code` and `message` until it is closed.
  static std::shared_ptr<ClientConn> Failing(grpc::StatusCode code, std::string message);

  explicit ClientConn(std::shared_ptr<grpc::Channel> channel);

  // Sends nothing and fails with code DeadlineExceeded when the context's
  // deadline has passed (gRPC would take one before 1970 as none at all).
  // Sends nothing and fails with code Internal when the context holds
  // metadata that gRPC cannot send (a key outside [0-9a-z_.-], a value outside
  // printable ASCII under a key not ending in "-bin"); an empty option in
  // `opts` is a plain error ("nil call option").
  Error Invoke(const CallContext& ctx, const std::string& method,
               const google::protobuf::MessageLite& request, google::protobuf::MessageLite& reply,
               const CallOptions& opts) override;

  // Releases the channel. Later calls fail with code Canceled; closing an
  // already closed connection gives an error.
  Error Close();

 private:
  std::shared_ptr<grpc::Channel> channel() const;
  // Why a call fails before anything is sent, if it does.
  Error Refuse(const CallContext& ctx) const;

  mutable std::mutex mutex_;
  std::shared_ptr<grpc::Channel> channel_;
  std::optional<RpcStatus> failure_;  // only on a Failing connection
};

}  // namespace zorv
