#include <google/protobuf/empty.pb.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include <zorv/client/client.h>
#include <zorv/platform/target.h>
#include <zorv/proto/request_check.h>

namespace zorv::client {

namespace {

constexpr const char* kDefaultPort = "50001";
constexpr const char* kLoopbackHost = "127.0.0.1";
constexpr const char* kTokenMetadataKey = "zorv-api-token";
constexpr const char* kTraceParentMetadataKey = "traceparent";

// An environment variable's value; unset and empty read alike.
std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string APIToken() { return Getenv("ZORV_API_TOKEN"); }

// Made before main, so that it exists before any client.
Logger& client_logger = logger();

// A connection that is never dialled, whose calls fail with Unavailable and
// a text naming `address` for `fault`.
std::shared_ptr<ClientConn> refusedConnection(TargetFault fault, const std::string& address) {
  const char* what = fault == TargetFault::kInvalidPort ? "invalid port" : "control character";
  return ClientConn::Failing(
      grpc::StatusCode::UNAVAILABLE,
      std::string(what) + " in address \"" + EscapeControlCharacters(address) + "\"");
}

// Logs, opens the connection for `address` with `dial` and makes the client.
template <typename Dial>
Result<std::shared_ptr<Client>> newClientDialling(const std::string& address, Dial dial) {
  logger().Print("zorv client initializing for: " + EscapeControlCharacters(address));
  std::expected<std::shared_ptr<ClientConn>, Error> conn = dial();
  if (!conn) {
    const Error& cause = conn.error();
    return std::unexpected(
        Error::Wrap("error creating connection to '" + address + "': " + cause.text(), cause));
  }
  if (!APIToken().empty()) logger().Print("client uses API token");
  return NewClientWithConnection(std::move(*conn));
}

}  // namespace

Logger& logger() {
  static Logger instance(std::cout);
  return instance;
}

Result<std::shared_ptr<Client>> NewClient() {
  static std::once_flag doOnce;
  static std::shared_ptr<Client> defaultClient;
  static Error creationError;
  std::string port = Getenv("ZORV_GRPC_PORT");
  if (port.empty()) port = kDefaultPort;

  bool createdHere = false;
  std::call_once(doOnce, [&] {
    createdHere = true;
    auto created = NewClientWithPort(port);
    if (created) {
      defaultClient = std::move(*created);
    } else {
      creationError = created.error();
    }
  });
  if (defaultClient) return defaultClient;
  if (createdHere) {
    return std::unexpected(Error::Wrap("error creating default client", creationError));
  }
  // The failed creation is not tried again.
  return std::unexpected(
      Error::Wrap("default client creation failed earlier in this process", creationError));
}

Result<std::shared_ptr<Client>> NewClientWithPort(const std::string& port) {
  if (port.empty()) return std::unexpected(Error::New("nil port"));
  const std::string address = std::string(kLoopbackHost) + ":" + port;
  return newClientDialling(address, [&]() -> std::expected<std::shared_ptr<ClientConn>, Error> {
    if (auto target = loopbackTarget(port)) {
      return ClientConn::Dial(*target, proto::runtime::v1::ZorvMethodPaths(),
                              proto::ApiRequestCheck());
    }
    return refusedConnection(TargetFault::kInvalidPort, address);
  });
}

Result<std::shared_ptr<Client>> NewClientWithAddress(const std::string& address) {
  if (address.empty()) return std::unexpected(Error::New("nil address"));
  return newClientDialling(address, [&]() -> std::expected<std::shared_ptr<ClientConn>, Error> {
    if (auto fault = FindTargetFault(address)) return refusedConnection(*fault, address);
    return ClientConn::Dial(address, proto::runtime::v1::ZorvMethodPaths(),
                            proto::ApiRequestCheck());
  });
}

std::shared_ptr<Client> NewClientWithConnection(std::shared_ptr<ClientConn> conn) {
  auto stub = proto::runtime::v1::NewZorvClient(conn);
  return std::make_shared<GRPCClient>(std::move(conn), std::move(stub), APIToken());
}

std::optional<std::string> loopbackTarget(const std::string& port) {
  const std::optional<std::uint16_t> number = ParsePort(port);
  if (!number) return std::nullopt;
  return std::string("ipv4:") + kLoopbackHost + ":" + std::to_string(*number);
}

GRPCClient::GRPCClient(std::shared_ptr<ClientConn> conn,
                       std::shared_ptr<proto::runtime::v1::ZorvClient> stub, std::string token)
    : connection(std::move(conn)),
      protoClient(std::move(stub)),
      authToken(std::move(token)),
      hasAuthToken(!authToken.empty()) {}

void GRPCClient::Close() {
  if (connection) (void)connection->Close();
}

void GRPCClient::WithAuthToken(const std::string& token) {
  std::scoped_lock lock(mux);
  authToken = token;
  hasAuthToken.store(!authToken.empty(), std::memory_order_release);
}

CallContext GRPCClient::withAuthToken(const CallContext& ctx) const {
  // No token, nothing to read: calls without one share no lock.
  if (!hasAuthToken.load(std::memory_order_acquire)) return ctx;
  std::string token;
  {
    std::scoped_lock lock(mux);
    token = authToken;
  }
  if (token.empty()) return ctx;
  return ctx.WithOutgoingMetadata({{kTokenMetadataKey, std::move(token)}});
}

CallContext GRPCClient::WithTraceID(const CallContext& ctx, const std::string& id) {
  if (id.empty()) return ctx;
  logger().Print("using trace parent ID: " + EscapeControlCharacters(id));
  return ctx.WithOutgoingMetadata({{kTraceParentMetadataKey, id}});
}

Error GRPCClient::Shutdown(const CallContext& ctx) {
  auto reply = protoClient->Shutdown(withAuthToken(ctx), google::protobuf::Empty());
  if (!reply) return Error::Wrap("error shutting down the sidecar", reply.error());
  return {};
}

}  // namespace zorv::client
