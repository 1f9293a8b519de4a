#include <grpc/grpc.h>
#include <grpc/slice.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/stub_options.h>

#include <algorithm>
#include <future>
#include <optional>
#include <stop_token>
#include <utility>

#include <zorv/platform/client_conn.h>

namespace zorv {

namespace {

constexpr std::string_view kClosedText = "the client connection is closed";

Error FromGrpcStatus(const grpc::Status& status) {
  return Error::FromStatus(status.error_code(), status.error_message());
}

grpc::ByteBuffer Encode(const google::protobuf::MessageLite& message) {
  grpc::Slice slice(message.SerializeAsString());
  return grpc::ByteBuffer(&slice, 1);
}

Error Decode(const grpc::ByteBuffer& buffer, google::protobuf::MessageLite& message) {
  grpc::Slice slice;
  grpc::Status dumped = buffer.TrySingleSlice(&slice);
  if (!dumped.ok()) dumped = buffer.DumpToSingleSlice(&slice);
  if (!dumped.ok()) return FromGrpcStatus(dumped);
  if (!message.ParseFromArray(slice.begin(), static_cast<int>(slice.size()))) {
    return Error::FromStatus(grpc::StatusCode::INTERNAL,
                             "cannot decode the reply as " + message.GetTypeName());
  }
  return {};
}

grpc_slice View(std::string_view text) {
  return grpc_slice_from_static_buffer(text.data(), text.size());
}

// gRPC ends the process on metadata that it cannot send, so such metadata is
// refused before the call. The value is left out of the text: it may be a token.
Error CheckMetadata(const CallContext::Metadata& metadata) {
  for (const auto& [key, value] : metadata) {
    if (grpc_header_key_is_legal(View(key)) == 0) {
      return Error::FromStatus(grpc::StatusCode::INTERNAL, "illegal metadata key \"" + key + "\"");
    }
    if (grpc_is_binary_header(View(key)) == 0 &&
        grpc_header_nonbin_value_is_legal(View(value)) == 0) {
      return Error::FromStatus(grpc::StatusCode::INTERNAL,
                               "illegal value of metadata key \"" + key + "\"");
    }
  }
  return {};
}

// The status text is gRPC's own for an expired deadline.
Error ExpiredDeadline(const CallContext& ctx) {
  if (!ctx.deadline() || *ctx.deadline() > CallContext::Clock::now()) return {};
  return Error::FromStatus(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded");
}

void Prepare(grpc::ClientContext& context, const CallContext& ctx, const CallOptions& opts) {
  if (ctx.deadline()) context.set_deadline(*ctx.deadline());
  for (const auto& [key, value] : ctx.outgoing_metadata()) context.AddMetadata(key, value);
  for (const auto& option : opts) option(context);
}

}  // namespace

std::expected<std::shared_ptr<ClientConn>, Error> ClientConn::Dial(const std::string& target) {
  auto channel = grpc::CreateChannel(target, grpc::InsecureChannelCredentials());
  if (!channel) return std::unexpected(Error::New("cannot create a channel to " + target));
  return std::make_shared<ClientConn>(std::move(channel));
}

std::shared_ptr<ClientConn> ClientConn::Failing(grpc::StatusCode code, std::string message) {
  auto conn = std::make_shared<ClientConn>(nullptr);
  conn->failure_ = RpcStatus{code, std::move(message)};
  return conn;
}

ClientConn::ClientConn(std::shared_ptr<grpc::Channel> channel) : channel_(std::move(channel)) {}

std::shared_ptr<grpc::Channel> ClientConn::channel() const {
  std::scoped_lock lock(mutex_);
  return channel_;
}

Error ClientConn::Refuse(const CallContext& ctx) const {
  if (Error expired = ExpiredDeadline(ctx)) return expired;
  std::scoped_lock lock(mutex_);
  if (failure_) return Error::FromStatus(failure_->code, failure_->message);
  return {};
}

Error ClientConn::Invoke(const CallContext& ctx, const std::string& method,
                         const google::protobuf::MessageLite& request,
                         google::protobuf::MessageLite& reply, const CallOptions& opts) {
  if (Error refused = Refuse(ctx)) return refused;
  auto channel = this->channel();
  if (!channel) return Error::FromStatus(grpc::StatusCode::CANCELLED, std::string(kClosedText));
  if (Error err = CheckMetadata(ctx.outgoing_metadata())) return err;
  if (std::ranges::any_of(opts, [](const CallOption& option) { return !option; })) {
    return Error::New("nil call option");
  }

  grpc::ClientContext context;
  Prepare(context, ctx, opts);
  // Destroyed before `context`: a cancellation arriving mid-call cancels it.
  std::vector<std::optional<std::stop_callback<std::function<void()>>>> cancellers(
      ctx.stop_tokens().size());
  for (std::size_t i = 0; i < cancellers.size(); ++i) {
    cancellers[i].emplace(ctx.stop_tokens()[i],
                          std::function<void()>([&context] { context.TryCancel(); }));
  }

  grpc::GenericStub stub(channel);
  grpc::ByteBuffer request_bytes = Encode(request);
  grpc::ByteBuffer reply_bytes;
  std::promise<grpc::Status> done;
  stub.UnaryCall(&context, method, grpc::StubOptions(), &request_bytes, &reply_bytes,
                 [&done](grpc::Status status) { done.set_value(std::move(status)); });
  grpc::Status status = done.get_future().get();
  if (!status.ok()) return FromGrpcStatus(status);
  return Decode(reply_bytes, reply);
}

Error ClientConn::Close() {
  std::scoped_lock lock(mutex_);
  if (!channel_ && !failure_) {
    return Error::FromStatus(grpc::StatusCode::CANCELLED, std::string(kClosedText));
  }
  channel_.reset();
  failure_.reset();
  return {};
}

}  // namespace zorv
