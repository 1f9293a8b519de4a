#pragma once

#include <google/protobuf/empty.pb.h>

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <zorv/platform/call_context.h>
#include <zorv/platform/client_conn.h>
#include <zorv/platform/error.h>
#include <zorv/proto/common/v1/common.pb.h>
#include <zorv/proto/runtime/v1/zorv.pb.h>

namespace zorv::proto::runtime::v1 {

// The full name of the sidecar's runtime service.
inline constexpr std::string_view kZorvServiceName = "zorv.proto.runtime.v1.Zorv";

// The service's methods in declaration order.
inline constexpr std::array<std::string_view, 21> kZorvMethodNames = {
    "InvokeService",
    "GetState",
    "GetBulkState",
    "SaveState",
    "DeleteState",
    "DeleteBulkState",
    "ExecuteStateTransaction",
    "PublishEvent",
    "InvokeBinding",
    "GetSecret",
    "GetBulkSecret",
    "RegisterActorTimer",
    "UnregisterActorTimer",
    "RegisterActorReminder",
    "UnregisterActorReminder",
    "GetActorState",
    "ExecuteActorStateTransaction",
    "InvokeActor",
    "GetMetadata",
    "SetMetadata",
    "Shutdown"};

// "/zorv.proto.runtime.v1.Zorv/" followed by `method`.
std::string ZorvMethodPath(std::string_view method);

// The full paths of the service's methods, in declaration order, made once.
const std::array<std::string, kZorvMethodNames.size()>& ZorvMethodPaths();

template <typename Reply>
using Result = std::expected<Reply, Error>;

// The client stub of the service: one unary call per method, in the
// service's declaration order.
class ZorvClient {
 public:
  virtual ~ZorvClient() = default;

  virtual Result<zorv::proto::common::v1::InvokeResponse> InvokeService(
      const CallContext& ctx, const InvokeServiceRequest& in, const CallOptions& opts = {}) = 0;
  virtual Result<GetStateResponse> GetState(const CallContext& ctx, const GetStateRequest& in,
                                            const CallOptions& opts = {}) = 0;
  virtual Result<GetBulkStateResponse> GetBulkState(const CallContext& ctx,
                                                    const GetBulkStateRequest& in,
                                                    const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> SaveState(const CallContext& ctx,
                                                    const SaveStateRequest& in,
                                                    const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> DeleteState(const CallContext& ctx,
                                                      const DeleteStateRequest& in,
                                                      const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> DeleteBulkState(const CallContext& ctx,
                                                          const DeleteBulkStateRequest& in,
                                                          const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> ExecuteStateTransaction(
      const CallContext& ctx, const ExecuteStateTransactionRequest& in,
      const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> PublishEvent(const CallContext& ctx,
                                                       const PublishEventRequest& in,
                                                       const CallOptions& opts = {}) = 0;
  virtual Result<InvokeBindingResponse> InvokeBinding(const CallContext& ctx,
                                                      const InvokeBindingRequest& in,
                                                      const CallOptions& opts = {}) = 0;
  virtual Result<GetSecretResponse> GetSecret(const CallContext& ctx, const GetSecretRequest& in,
                                              const CallOptions& opts = {}) = 0;
  virtual Result<GetBulkSecretResponse> GetBulkSecret(const CallContext& ctx,
                                                      const GetBulkSecretRequest& in,
                                                      const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> RegisterActorTimer(const CallContext& ctx,
                                                             const RegisterActorTimerRequest& in,
                                                             const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> UnregisterActorTimer(
      const CallContext& ctx, const UnregisterActorTimerRequest& in,
      const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> RegisterActorReminder(
      const CallContext& ctx, const RegisterActorReminderRequest& in,
      const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> UnregisterActorReminder(
      const CallContext& ctx, const UnregisterActorReminderRequest& in,
      const CallOptions& opts = {}) = 0;
  virtual Result<GetActorStateResponse> GetActorState(const CallContext& ctx,
                                                      const GetActorStateRequest& in,
                                                      const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> ExecuteActorStateTransaction(
      const CallContext& ctx, const ExecuteActorStateTransactionRequest& in,
      const CallOptions& opts = {}) = 0;
  virtual Result<InvokeActorResponse> InvokeActor(const CallContext& ctx,
                                                  const InvokeActorRequest& in,
                                                  const CallOptions& opts = {}) = 0;
  virtual Result<GetMetadataResponse> GetMetadata(const CallContext& ctx,
                                                  const google::protobuf::Empty& in,
                                                  const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> SetMetadata(const CallContext& ctx,
                                                      const SetMetadataRequest& in,
                                                      const CallOptions& opts = {}) = 0;
  virtual Result<google::protobuf::Empty> Shutdown(const CallContext& ctx,
                                                   const google::protobuf::Empty& in,
                                                   const CallOptions& opts = {}) = 0;
};

// The stub over a connection. Each method makes a fresh reply and one unary
// call with the request and options as given; on error it returns that error
// unchanged. It adds no retry, deadline or metadata of its own, and never
// closes the connection.
class zorvClient final : public ZorvClient {
 public:
  explicit zorvClient(std::shared_ptr<ClientConnInterface> cc);

  Result<zorv::proto::common::v1::InvokeResponse> InvokeService(
      const CallContext& ctx, const InvokeServiceRequest& in,
      const CallOptions& opts = {}) override;
  Result<GetStateResponse> GetState(const CallContext& ctx, const GetStateRequest& in,
                                    const CallOptions& opts = {}) override;
  Result<GetBulkStateResponse> GetBulkState(const CallContext& ctx, const GetBulkStateRequest& in,
                                            const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> SaveState(const CallContext& ctx, const SaveStateRequest& in,
                                            const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> DeleteState(const CallContext& ctx, const DeleteStateRequest& in,
                                              const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> DeleteBulkState(const CallContext& ctx,
                                                  const DeleteBulkStateRequest& in,
                                                  const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> ExecuteStateTransaction(const CallContext& ctx,
                                                          const ExecuteStateTransactionRequest& in,
                                                          const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> PublishEvent(const CallContext& ctx,
                                               const PublishEventRequest& in,
                                               const CallOptions& opts = {}) override;
  Result<InvokeBindingResponse> InvokeBinding(const CallContext& ctx,
                                              const InvokeBindingRequest& in,
                                              const CallOptions& opts = {}) override;
  Result<GetSecretResponse> GetSecret(const CallContext& ctx, const GetSecretRequest& in,
                                      const CallOptions& opts = {}) override;
  Result<GetBulkSecretResponse> GetBulkSecret(const CallContext& ctx,
                                              const GetBulkSecretRequest& in,
                                              const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> RegisterActorTimer(const CallContext& ctx,
                                                     const RegisterActorTimerRequest& in,
                                                     const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> UnregisterActorTimer(const CallContext& ctx,
                                                       const UnregisterActorTimerRequest& in,
                                                       const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> RegisterActorReminder(const CallContext& ctx,
                                                        const RegisterActorReminderRequest& in,
                                                        const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> UnregisterActorReminder(const CallContext& ctx,
                                                          const UnregisterActorReminderRequest& in,
                                                          const CallOptions& opts = {}) override;
  Result<GetActorStateResponse> GetActorState(const CallContext& ctx,
                                              const GetActorStateRequest& in,
                                              const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> ExecuteActorStateTransaction(
      const CallContext& ctx, const ExecuteActorStateTransactionRequest& in,
      const CallOptions& opts = {}) override;
  Result<InvokeActorResponse> InvokeActor(const CallContext& ctx, const InvokeActorRequest& in,
                                          const CallOptions& opts = {}) override;
  Result<GetMetadataResponse> GetMetadata(const CallContext& ctx, const google::protobuf::Empty& in,
                                          const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> SetMetadata(const CallContext& ctx, const SetMetadataRequest& in,
                                              const CallOptions& opts = {}) override;
  Result<google::protobuf::Empty> Shutdown(const CallContext& ctx,
                                           const google::protobuf::Empty& in,
                                           const CallOptions& opts = {}) override;

 private:
  // The one call that every method makes, `method` being its position in
  // kZorvMethodNames.
  template <typename Reply, typename Request>
  Result<Reply> Call(const CallContext& ctx, std::size_t method, const Request& in,
                     const CallOptions& opts);

  std::shared_ptr<ClientConnInterface> cc;
};

std::shared_ptr<ZorvClient> NewZorvClient(std::shared_ptr<ClientConnInterface> cc);

}  // namespace zorv::proto::runtime::v1
