#include <utility>

#include <zorv/client/client.h>

namespace zorv::client {

namespace rt = proto::runtime::v1;

namespace {

// `in` may be null.
Error hasRequiredBindingArgs(const InvokeBindingRequest* in) {
  if (!in) return Error::New("binding invocation required");
  if (in->Name.empty()) return Error::New("binding invocation name required");
  if (in->Operation.empty()) return Error::New("binding invocation operation required");
  return {};
}

rt::InvokeBindingRequest toProtoInvokeBindingRequest(const InvokeBindingRequest& in) {
  rt::InvokeBindingRequest request;
  request.set_name(in.Name);
  request.set_operation(in.Operation);
  request.set_data(in.Data);
  request.mutable_metadata()->insert(in.Metadata.begin(), in.Metadata.end());
  return request;
}

BindingEvent fromProtoInvokeBindingResponse(rt::InvokeBindingResponse& reply) {
  BindingEvent event;
  event.Data = std::move(*reply.mutable_data());
  event.Metadata.insert(reply.metadata().begin(), reply.metadata().end());
  return event;
}

}  // namespace

Result<BindingEvent> GRPCClient::InvokeBinding(const CallContext& ctx,
                                               const InvokeBindingRequest* in) {
  if (auto err = hasRequiredBindingArgs(in)) return std::unexpected(err);

  const auto request = toProtoInvokeBindingRequest(*in);
  auto reply = protoClient->InvokeBinding(withAuthToken(ctx), request);
  if (!reply) {
    return std::unexpected(
        Error::Wrap("error invoking binding " + in->Name + "/" + in->Operation, reply.error()));
  }
  return fromProtoInvokeBindingResponse(*reply);
}

Error GRPCClient::InvokeOutputBinding(const CallContext& ctx, const InvokeBindingRequest* in) {
  auto event = InvokeBinding(ctx, in);
  if (!event) return Error::Wrap("error invoking output binding", event.error());
  return {};
}

}  // namespace zorv::client
