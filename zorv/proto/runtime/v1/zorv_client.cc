#include <utility>

#include <zorv/proto/runtime/v1/zorv_client.h>
#include <zorv/proto/string_fields.h>

namespace zorv::proto::runtime::v1 {

std::string ZorvMethodPath(std::string_view method) {
  std::string path = "/";
  path.append(kZorvServiceName).append("/").append(method);
  return path;
}

zorvClient::zorvClient(std::shared_ptr<ClientConnInterface> conn) : cc(std::move(conn)) {}

std::shared_ptr<ZorvClient> NewZorvClient(std::shared_ptr<ClientConnInterface> cc) {
  return std::make_shared<zorvClient>(std::move(cc));
}

template <typename Reply>
Result<Reply> zorvClient::Call(const CallContext& ctx, std::string_view method,
                               const google::protobuf::MessageLite& in, const CallOptions& opts) {
  if (Error err = CheckStringFields(in)) return std::unexpected(std::move(err));
  Reply reply;
  if (Error err = cc->Invoke(ctx, ZorvMethodPath(method), in, reply, opts)) {
    return std::unexpected(std::move(err));
  }
  return reply;
}

Result<zorv::proto::common::v1::InvokeResponse> zorvClient::InvokeService(
    const CallContext& ctx, const InvokeServiceRequest& in, const CallOptions& opts) {
  return Call<zorv::proto::common::v1::InvokeResponse>(ctx, "InvokeService", in, opts);
}

Result<GetStateResponse> zorvClient::GetState(const CallContext& ctx, const GetStateRequest& in,
                                              const CallOptions& opts) {
  return Call<GetStateResponse>(ctx, "GetState", in, opts);
}

Result<GetBulkStateResponse> zorvClient::GetBulkState(const CallContext& ctx,
                                                      const GetBulkStateRequest& in,
                                                      const CallOptions& opts) {
  return Call<GetBulkStateResponse>(ctx, "GetBulkState", in, opts);
}

Result<google::protobuf::Empty> zorvClient::SaveState(const CallContext& ctx,
                                                      const SaveStateRequest& in,
                                                      const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "SaveState", in, opts);
}

Result<google::protobuf::Empty> zorvClient::DeleteState(const CallContext& ctx,
                                                        const DeleteStateRequest& in,
                                                        const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "DeleteState", in, opts);
}

Result<google::protobuf::Empty> zorvClient::DeleteBulkState(const CallContext& ctx,
                                                            const DeleteBulkStateRequest& in,
                                                            const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "DeleteBulkState", in, opts);
}

Result<google::protobuf::Empty> zorvClient::ExecuteStateTransaction(
    const CallContext& ctx, const ExecuteStateTransactionRequest& in, const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "ExecuteStateTransaction", in, opts);
}

Result<google::protobuf::Empty> zorvClient::PublishEvent(const CallContext& ctx,
                                                         const PublishEventRequest& in,
                                                         const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "PublishEvent", in, opts);
}

Result<InvokeBindingResponse> zorvClient::InvokeBinding(const CallContext& ctx,
                                                        const InvokeBindingRequest& in,
                                                        const CallOptions& opts) {
  return Call<InvokeBindingResponse>(ctx, "InvokeBinding", in, opts);
}

Result<GetSecretResponse> zorvClient::GetSecret(const CallContext& ctx, const GetSecretRequest& in,
                                                const CallOptions& opts) {
  return Call<GetSecretResponse>(ctx, "GetSecret", in, opts);
}

Result<GetBulkSecretResponse> zorvClient::GetBulkSecret(const CallContext& ctx,
                                                        const GetBulkSecretRequest& in,
                                                        const CallOptions& opts) {
  return Call<GetBulkSecretResponse>(ctx, "GetBulkSecret", in, opts);
}

Result<google::protobuf::Empty> zorvClient::RegisterActorTimer(const CallContext& ctx,
                                                               const RegisterActorTimerRequest& in,
                                                               const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "RegisterActorTimer", in, opts);
}

Result<google::protobuf::Empty> zorvClient::UnregisterActorTimer(
    const CallContext& ctx, const UnregisterActorTimerRequest& in, const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "UnregisterActorTimer", in, opts);
}

Result<google::protobuf::Empty> zorvClient::RegisterActorReminder(
    const CallContext& ctx, const RegisterActorReminderRequest& in, const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "RegisterActorReminder", in, opts);
}

Result<google::protobuf::Empty> zorvClient::UnregisterActorReminder(
    const CallContext& ctx, const UnregisterActorReminderRequest& in, const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "UnregisterActorReminder", in, opts);
}

Result<GetActorStateResponse> zorvClient::GetActorState(const CallContext& ctx,
                                                        const GetActorStateRequest& in,
                                                        const CallOptions& opts) {
  return Call<GetActorStateResponse>(ctx, "GetActorState", in, opts);
}

Result<google::protobuf::Empty> zorvClient::ExecuteActorStateTransaction(
    const CallContext& ctx, const ExecuteActorStateTransactionRequest& in,
    const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "ExecuteActorStateTransaction", in, opts);
}

Result<InvokeActorResponse> zorvClient::InvokeActor(const CallContext& ctx,
                                                    const InvokeActorRequest& in,
                                                    const CallOptions& opts) {
  return Call<InvokeActorResponse>(ctx, "InvokeActor", in, opts);
}

Result<GetMetadataResponse> zorvClient::GetMetadata(const CallContext& ctx,
                                                    const google::protobuf::Empty& in,
                                                    const CallOptions& opts) {
  return Call<GetMetadataResponse>(ctx, "GetMetadata", in, opts);
}

Result<google::protobuf::Empty> zorvClient::SetMetadata(const CallContext& ctx,
                                                        const SetMetadataRequest& in,
                                                        const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "SetMetadata", in, opts);
}

Result<google::protobuf::Empty> zorvClient::Shutdown(const CallContext& ctx,
                                                     const google::protobuf::Empty& in,
                                                     const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, "Shutdown", in, opts);
}

}  // namespace zorv::proto::runtime::v1
