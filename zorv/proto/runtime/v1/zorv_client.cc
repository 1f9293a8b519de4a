#include <algorithm>
#include <utility>

#include <zorv/proto/runtime/v1/zorv_client.h>

namespace zorv::proto::runtime::v1 {

namespace {

// The position of `name` in kZorvMethodNames; a name the service lacks does
// not compile.
consteval std::size_t Method(std::string_view name) {
  const auto* found = std::ranges::find(kZorvMethodNames, name);
  if (found == kZorvMethodNames.end()) throw "not a method of the service";
  return static_cast<std::size_t>(found - kZorvMethodNames.begin());
}

}  // namespace

std::string ZorvMethodPath(std::string_view method) {
  std::string path = "/";
  path.append(kZorvServiceName).append("/").append(method);
  return path;
}

const std::array<std::string, kZorvMethodNames.size()>& ZorvMethodPaths() {
  static const auto paths = [] {
    std::array<std::string, kZorvMethodNames.size()> made;
    std::ranges::transform(kZorvMethodNames, made.begin(), ZorvMethodPath);
    return made;
  }();
  return paths;
}

zorvClient::zorvClient(std::shared_ptr<ClientConnInterface> conn) : cc(std::move(conn)) {}

std::shared_ptr<ZorvClient> NewZorvClient(std::shared_ptr<ClientConnInterface> cc) {
  return std::make_shared<zorvClient>(std::move(cc));
}

template <typename Reply, typename Request>
Result<Reply> zorvClient::Call(const CallContext& ctx, std::size_t method, const Request& in,
                               const CallOptions& opts) {
  Reply reply;
  if (Error err = cc->Invoke(ctx, ZorvMethodPaths()[method], in, reply, opts)) {
    return std::unexpected(std::move(err));
  }
  return reply;
}

Result<zorv::proto::common::v1::InvokeResponse> zorvClient::InvokeService(
    const CallContext& ctx, const InvokeServiceRequest& in, const CallOptions& opts) {
  return Call<zorv::proto::common::v1::InvokeResponse>(ctx, Method("InvokeService"), in, opts);
}

Result<GetStateResponse> zorvClient::GetState(const CallContext& ctx, const GetStateRequest& in,
                                              const CallOptions& opts) {
  return Call<GetStateResponse>(ctx, Method("GetState"), in, opts);
}

Result<GetBulkStateResponse> zorvClient::GetBulkState(const CallContext& ctx,
                                                      const GetBulkStateRequest& in,
                                                      const CallOptions& opts) {
  return Call<GetBulkStateResponse>(ctx, Method("GetBulkState"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::SaveState(const CallContext& ctx,
                                                      const SaveStateRequest& in,
                                                      const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("SaveState"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::DeleteState(const CallContext& ctx,
                                                        const DeleteStateRequest& in,
                                                        const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("DeleteState"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::DeleteBulkState(const CallContext& ctx,
                                                            const DeleteBulkStateRequest& in,
                                                            const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("DeleteBulkState"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::ExecuteStateTransaction(
    const CallContext& ctx, const ExecuteStateTransactionRequest& in, const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("ExecuteStateTransaction"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::PublishEvent(const CallContext& ctx,
                                                         const PublishEventRequest& in,
                                                         const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("PublishEvent"), in, opts);
}

Result<InvokeBindingResponse> zorvClient::InvokeBinding(const CallContext& ctx,
                                                        const InvokeBindingRequest& in,
                                                        const CallOptions& opts) {
  return Call<InvokeBindingResponse>(ctx, Method("InvokeBinding"), in, opts);
}

Result<GetSecretResponse> zorvClient::GetSecret(const CallContext& ctx, const GetSecretRequest& in,
                                                const CallOptions& opts) {
  return Call<GetSecretResponse>(ctx, Method("GetSecret"), in, opts);
}

Result<GetBulkSecretResponse> zorvClient::GetBulkSecret(const CallContext& ctx,
                                                        const GetBulkSecretRequest& in,
                                                        const CallOptions& opts) {
  return Call<GetBulkSecretResponse>(ctx, Method("GetBulkSecret"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::RegisterActorTimer(const CallContext& ctx,
                                                               const RegisterActorTimerRequest& in,
                                                               const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("RegisterActorTimer"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::UnregisterActorTimer(
    const CallContext& ctx, const UnregisterActorTimerRequest& in, const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("UnregisterActorTimer"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::RegisterActorReminder(
    const CallContext& ctx, const RegisterActorReminderRequest& in, const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("RegisterActorReminder"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::UnregisterActorReminder(
    const CallContext& ctx, const UnregisterActorReminderRequest& in, const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("UnregisterActorReminder"), in, opts);
}

Result<GetActorStateResponse> zorvClient::GetActorState(const CallContext& ctx,
                                                        const GetActorStateRequest& in,
                                                        const CallOptions& opts) {
  return Call<GetActorStateResponse>(ctx, Method("GetActorState"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::ExecuteActorStateTransaction(
    const CallContext& ctx, const ExecuteActorStateTransactionRequest& in,
    const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("ExecuteActorStateTransaction"), in, opts);
}

Result<InvokeActorResponse> zorvClient::InvokeActor(const CallContext& ctx,
                                                    const InvokeActorRequest& in,
                                                    const CallOptions& opts) {
  return Call<InvokeActorResponse>(ctx, Method("InvokeActor"), in, opts);
}

Result<GetMetadataResponse> zorvClient::GetMetadata(const CallContext& ctx,
                                                    const google::protobuf::Empty& in,
                                                    const CallOptions& opts) {
  return Call<GetMetadataResponse>(ctx, Method("GetMetadata"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::SetMetadata(const CallContext& ctx,
                                                        const SetMetadataRequest& in,
                                                        const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("SetMetadata"), in, opts);
}

Result<google::protobuf::Empty> zorvClient::Shutdown(const CallContext& ctx,
                                                     const google::protobuf::Empty& in,
                                                     const CallOptions& opts) {
  return Call<google::protobuf::Empty>(ctx, Method("Shutdown"), in, opts);
}

}  // namespace zorv::proto::runtime::v1
