#include <google/protobuf/io/coded_stream.h>
#include <grpc/grpc.h>
#include <grpc/slice.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/impl/client_unary_call.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/impl/rpc_method.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <grpcpp/support/proto_buffer_reader.h>
#include <grpcpp/support/proto_buffer_writer.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <utility>

#include <zorv/platform/client_conn.h>

namespace zorv {

namespace {

// The request and the reply of one call as gRPC's serialization sees them:
// the request is written straight into the outgoing buffer and the reply
// parsed straight from the received slices, as gRPC does for protobuf
// messages. A reply that does not parse, or that memory ran out for, is
// remembered, so that the call reports it as such rather than as a missing
// message. A request is never read and a reply never written, but gRPC asks
// both directions of every serialization type.
struct OutgoingRequest {
  const google::protobuf::MessageLite& message;
};
struct IncomingReply {
  enum class Failure { kNone, kUndecodable, kOutOfMemory };
  google::protobuf::MessageLite& message;
  Failure failure = Failure::kNone;
};

}  // namespace

}  // namespace zorv

template <>
class grpc::SerializationTraits<zorv::OutgoingRequest> {
 public:
  // As gRPC's own GenericSerialize, but with the sizes that the request
  // check has just cached in the message (ByteSizeLong), rather than working
  // them out once more.
  static grpc::Status Serialize(const zorv::OutgoingRequest& request, grpc::ByteBuffer* buffer,
                                bool* own_buffer) {
    *own_buffer = true;
    const int size = request.message.GetCachedSize();
    if (static_cast<std::size_t>(size) <= GRPC_SLICE_INLINED_SIZE) {
      grpc::Slice slice(static_cast<std::size_t>(size));
      request.message.SerializeWithCachedSizesToArray(const_cast<std::uint8_t*>(slice.begin()));
      grpc::ByteBuffer whole(&slice, 1);
      buffer->Swap(&whole);
      return grpc::Status::OK;
    }
    grpc::ProtoBufferWriter writer(buffer, grpc::kProtoBufferWriterMaxBufferLength, size);
    google::protobuf::io::CodedOutputStream output(&writer);
    request.message.SerializeWithCachedSizes(&output);
    output.Trim();
    if (output.HadError()) return {grpc::StatusCode::INTERNAL, "Failed to serialize message"};
    return grpc::Status::OK;
  }
  static grpc::Status Deserialize(grpc::ByteBuffer* /*buffer*/,
                                  zorv::OutgoingRequest* /*request*/) {
    return {grpc::StatusCode::INTERNAL, "a request is never received"};
  }
};

template <>
class grpc::SerializationTraits<zorv::IncomingReply> {
 public:
  static grpc::Status Serialize(const zorv::IncomingReply& /*reply*/, grpc::ByteBuffer* /*buffer*/,
                                bool* /*own_buffer*/) {
    return {grpc::StatusCode::INTERNAL, "a reply is never sent"};
  }
  // An exception must not unwind through gRPC, which then never frees the
  // call: running out of memory is a failed decoding here.
  static grpc::Status Deserialize(grpc::ByteBuffer* buffer, zorv::IncomingReply* reply) {
    using Failure = zorv::IncomingReply::Failure;
    try {
      grpc::Status status =
          grpc::GenericDeserialize<grpc::ProtoBufferReader, google::protobuf::MessageLite>(
              buffer, &reply->message);
      if (!status.ok()) reply->failure = Failure::kUndecodable;
      return status;
    } catch (const std::bad_alloc&) {
      buffer->Clear();
      reply->failure = Failure::kOutOfMemory;
      return {grpc::StatusCode::RESOURCE_EXHAUSTED, ""};
    }
  }
};

namespace zorv {

namespace {

constexpr std::string_view kClosedText = "the client connection is closed";

Error ClosedError() {
  return Error::FromStatus(grpc::StatusCode::CANCELLED, std::string(kClosedText));
}

Error FromGrpcStatus(const grpc::Status& status) {
  return Error::FromStatus(status.error_code(), status.error_message());
}

grpc_slice View(std::string_view text) {
  return grpc_slice_from_static_buffer(text.data(), text.size());
}

// Keys that gRPC or HTTP/2 keep for themselves: sent as metadata they would
// change the call (a "grpc-timeout" becomes a deadline) or break the stream.
bool IsReservedKey(std::string_view key) {
  static constexpr std::array<std::string_view, 5> kConnectionHeaders = {
      "host", "connection", "transfer-encoding", "te", "content-type"};
  return key.starts_with("grpc-") ||
         std::ranges::find(kConnectionHeaders, key) != kConnectionHeaders.end();
}

// gRPC ends the process on metadata that it cannot send, so such metadata is
// refused before the call. The value is left out of the text: it may be a token.
Error CheckMetadata(const CallContext::Metadata& metadata) {
  for (const auto& [key, value] : metadata) {
    if (grpc_header_key_is_legal(View(key)) == 0 || IsReservedKey(key)) {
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

using Canceller = std::stop_callback<std::function<void()>>;

// One callback per stop token of `ctx` that cancels `context`; each must be
// destroyed before `context`.
std::vector<std::optional<Canceller>> Cancellers(const CallContext& ctx,
                                                 grpc::ClientContext& context) {
  std::vector<std::optional<Canceller>> cancellers(ctx.stop_tokens().size());
  for (std::size_t i = 0; i < cancellers.size(); ++i) {
    cancellers[i].emplace(ctx.stop_tokens()[i],
                          std::function<void()>([&context] { context.TryCancel(); }));
  }
  return cancellers;
}

}  // namespace

// The methods registered with the channel, by full path. Immutable once made,
// so calls look them up without a lock.
class ClientConn::Methods {
 public:
  Methods() = default;
  // The methods point into `paths_`.
  Methods(const Methods&) = delete;
  Methods& operator=(const Methods&) = delete;
  Methods(std::span<const std::string> paths, const std::shared_ptr<grpc::Channel>& channel)
      : paths_(paths.begin(), paths.end()) {
    for (const std::string& path : paths_) {
      methods_.try_emplace(path, path.c_str(), grpc::internal::RpcMethod::NORMAL_RPC, channel);
    }
  }

  // The registered method of `path`, or null.
  const grpc::internal::RpcMethod* Find(std::string_view path) const {
    auto found = methods_.find(path);
    return found == methods_.end() ? nullptr : &found->second;
  }

 private:
  const std::vector<std::string> paths_;  // the names that the methods point to
  std::unordered_map<std::string_view, grpc::internal::RpcMethod> methods_;
};

std::expected<std::shared_ptr<ClientConn>, Error> ClientConn::Dial(
    const std::string& target, std::span<const std::string> methods,
    std::shared_ptr<const RequestCheck> check) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(-1);
  auto channel = grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
  if (!channel) return std::unexpected(Error::New("cannot create a channel to " + target));
  return std::make_shared<ClientConn>(std::move(channel), methods, std::move(check));
}

ClientConn::ClientConn(std::shared_ptr<grpc::Channel> channel, std::span<const std::string> methods,
                       std::shared_ptr<const RequestCheck> check)
    : channel_(std::move(channel)), check_(check ? std::move(check) : RequestCheck::Reflective()) {
  // Without a channel the connection is closed from the start.
  if (!channel_) {
    (void)calls_.Close();
    methods = {};
  }
  methods_ = std::make_unique<const Methods>(methods, channel_);
}

std::shared_ptr<ClientConn> ClientConn::Failing(grpc::StatusCode code, std::string message) {
  return std::shared_ptr<ClientConn>(new ClientConn(RpcStatus{code, std::move(message)}));
}

ClientConn::ClientConn(RpcStatus failure)
    : failure_(std::move(failure)),
      methods_(std::make_unique<const Methods>()),
      check_(RequestCheck::Reflective()) {}

ClientConn::~ClientConn() = default;

Error ClientConn::Refuse(const CallContext& ctx, const CallOptions& opts) const {
  if (Error expired = ExpiredDeadline(ctx)) return expired;
  if (failure_) return Error::FromStatus(failure_->code, failure_->message);
  if (Error err = CheckMetadata(ctx.outgoing_metadata())) return err;
  if (std::ranges::any_of(opts, [](const CallOption& option) { return !option; })) {
    return Error::New("nil call option");
  }
  return {};
}

Error ClientConn::Invoke(const CallContext& ctx, const std::string& method,
                         const google::protobuf::MessageLite& request,
                         google::protobuf::MessageLite& reply, const CallOptions& opts) {
  InFlightCalls::Entry entry(calls_);
  if (!entry) return ClosedError();
  if (Error refused = Refuse(ctx, opts)) return refused;
  // The check caches the request's sizes, which serializing it then uses.
  if (Error refused = check_->Check(request)) return refused;
  return Call(entry, ctx, method, request, reply, opts);
}

Error ClientConn::Call(InFlightCalls::Entry& entry, const CallContext& ctx,
                       const std::string& method, const google::protobuf::MessageLite& request,
                       google::protobuf::MessageLite& reply, const CallOptions& opts) {
  // A path that Dial did not register is named for this call only.
  const grpc::internal::RpcMethod* registered = methods_->Find(method);
  const grpc::internal::RpcMethod unregistered(method.c_str(),
                                               grpc::internal::RpcMethod::NORMAL_RPC);
  const grpc::internal::RpcMethod& rpc = registered ? *registered : unregistered;

  IncomingReply incoming{.message = reply};
  grpc::Status status;
  bool closed = false;
  {
    grpc::ClientContext context;
    Prepare(context, ctx, opts);
    const auto cancellers = Cancellers(ctx, context);
    const auto attachment = entry.Attach(context);
    status = grpc::internal::BlockingUnaryCall(channel_.get(), rpc, &context,
                                               OutgoingRequest{.message = request}, &incoming);
    // A call that ended before Close's cancel took hold keeps its own status.
    closed = status.error_code() == grpc::StatusCode::CANCELLED && attachment.cancelled_by_close();
  }
  switch (incoming.failure) {
    case IncomingReply::Failure::kUndecodable:
      return Error::FromStatus(grpc::StatusCode::INTERNAL,
                               "cannot decode the reply as " + reply.GetTypeName());
    case IncomingReply::Failure::kOutOfMemory:
      return Error::FromStatus(grpc::StatusCode::RESOURCE_EXHAUSTED,
                               "out of memory decoding the reply as " + reply.GetTypeName());
    case IncomingReply::Failure::kNone:
      break;
  }
  if (!status.ok()) return closed ? ClosedError() : FromGrpcStatus(status);
  return {};
}

Error ClientConn::Close() {
  if (!calls_.Close()) return ClosedError();
  channel_.reset();
  failure_.reset();
  return {};
}

}  // namespace zorv
