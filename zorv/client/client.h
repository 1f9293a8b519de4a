#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <zorv/client/binding.h>
#include <zorv/client/invoke.h>
#include <zorv/client/state.h>
#include <zorv/platform/call_context.h>
#include <zorv/platform/client_conn.h>
#include <zorv/platform/error.h>
#include <zorv/platform/logger.h>
#include <zorv/proto/runtime/v1/zorv_client.h>

namespace zorv::client {

template <typename T>
using Result = std::expected<T, Error>;

// A value that the JSON encoding accepts; std::nullopt is no value at all.
// A deeply nested value must be moved in (or held in a JSONValue and passed
// by reference): copying a nlohmann::json recurses once per level.
using JSONValue = std::optional<nlohmann::json>;

// A list of bytes, sent as a string holding its padded standard Base64 form.
template <typename T>
concept ByteList = std::convertible_to<const T&, std::span<const std::byte>> ||
    std::convertible_to<const T&, std::span<const std::uint8_t>>;

// A byte list, or a type with a `to_json`, other than the JSON value types
// themselves. Inside a `to_json`, bytes that should go out as Base64 are
// given as nlohmann::json::binary(...); a std::string stays text.
template <typename T>
concept ConvertibleToJSON = !std::same_as<std::remove_cvref_t<T>, JSONValue> &&
                            !std::same_as<std::remove_cvref_t<T>, nlohmann::json> &&
                            !std::same_as<std::remove_cvref_t<T>, std::nullopt_t> &&
                            (ByteList<T> || std::constructible_from<nlohmann::json, const T&>);

// The bytes of `list` as a binary JSON value.
template <ByteList T>
nlohmann::json ToJSONBinary(const T& list) {
  std::span<const std::byte> bytes;
  if constexpr (std::convertible_to<const T&, std::span<const std::byte>>) {
    bytes = list;
  } else {
    bytes = std::as_bytes(std::span<const std::uint8_t>(list));
  }
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return nlohmann::json::binary(std::vector<std::uint8_t>(first, first + bytes.size()));
}

// `value` as JSON. A `to_json` that throws gives a value that the encoder
// refuses, so the failure is reported after the operation's argument checks.
template <ConvertibleToJSON T>
JSONValue ToJSONValue(const T& value) noexcept {
  try {
    if constexpr (ByteList<T>) {
      return ToJSONBinary(value);
    } else {
      return nlohmann::json(value);
    }
  } catch (...) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
}

// The interface of the sidecar client, 23 operations in slot order.
class Client {
 public:
  virtual ~Client() = default;

  virtual void Close() = 0;
  virtual Error DeleteBulkState(const CallContext& ctx, const std::string& storeName,
                                const std::vector<std::string>& keys) = 0;
  virtual Error DeleteBulkStateItems(const CallContext& ctx, const std::string& storeName,
                                     const std::vector<DeleteStateItem>& items) = 0;
  virtual Error DeleteState(const CallContext& ctx, const std::string& storeName,
                            const std::string& key) = 0;
  virtual Error DeleteStateWithETag(const CallContext& ctx, const std::string& storeName,
                                    const std::string& key, const ETag* etag, const StringMap& meta,
                                    const StateOptions* opts) = 0;
  virtual Error ExecuteStateTransaction(const CallContext& ctx, const std::string& storeName,
                                        const StringMap& meta,
                                        const std::vector<StateOperation>& ops) = 0;
  virtual Result<std::map<std::string, StringMap>> GetBulkSecret(const CallContext& ctx,
                                                                 const std::string& storeName,
                                                                 const StringMap& meta) = 0;
  virtual Result<std::vector<BulkStateItem>> GetBulkState(const CallContext& ctx,
                                                          const std::string& storeName,
                                                          const std::vector<std::string>& keys,
                                                          const StringMap& meta,
                                                          std::int32_t parallelism) = 0;
  virtual Result<StringMap> GetSecret(const CallContext& ctx, const std::string& storeName,
                                      const std::string& key, const StringMap& meta) = 0;
  virtual Result<StateItem> GetState(const CallContext& ctx, const std::string& storeName,
                                     const std::string& key) = 0;
  virtual Result<StateItem> GetStateWithConsistency(const CallContext& ctx,
                                                    const std::string& storeName,
                                                    const std::string& key, const StringMap& meta,
                                                    StateConsistency sc) = 0;
  // `in` may be null.
  virtual Result<BindingEvent> InvokeBinding(const CallContext& ctx,
                                             const InvokeBindingRequest* in) = 0;
  virtual Result<std::string> InvokeMethod(const CallContext& ctx, const std::string& appID,
                                           const std::string& methodName,
                                           const std::string& verb) = 0;
  // `content` may be null.
  virtual Result<std::string> InvokeMethodWithContent(const CallContext& ctx,
                                                      const std::string& appID,
                                                      const std::string& methodName,
                                                      const std::string& verb,
                                                      const DataContent* content) = 0;
  virtual Result<std::string> InvokeMethodWithCustomContent(
      const CallContext& ctx, const std::string& appID, const std::string& methodName,
      const std::string& verb, const std::string& contentType, const JSONValue& content) = 0;
  // `in` may be null.
  virtual Error InvokeOutputBinding(const CallContext& ctx, const InvokeBindingRequest* in) = 0;
  virtual Error PublishEvent(const CallContext& ctx, const std::string& pubsubName,
                             const std::string& topicName, const std::string& data) = 0;
  virtual Error PublishEventfromCustomContent(const CallContext& ctx, const std::string& pubsubName,
                                              const std::string& topicName,
                                              const JSONValue& data) = 0;
  // `items` null means no list was given ("nil item"); an empty list is sent.
  virtual Error SaveBulkState(const CallContext& ctx, const std::string& storeName,
                              const std::vector<SetStateItem>* items) = 0;
  virtual Error SaveState(const CallContext& ctx, const std::string& storeName,
                          const std::string& key, const std::string& data,
                          const std::vector<StateOption>& so = {}) = 0;
  virtual Error Shutdown(const CallContext& ctx) = 0;
  virtual void WithAuthToken(const std::string& token) = 0;
  virtual CallContext WithTraceID(const CallContext& ctx, const std::string& id) = 0;

  // SaveBulkState with no list at all.
  Error SaveBulkState(const CallContext& ctx, const std::string& storeName) {
    return SaveBulkState(ctx, storeName, nullptr);
  }
  // SaveBulkState with a list, empty or not.
  Error SaveBulkState(const CallContext& ctx, const std::string& storeName,
                      const std::vector<SetStateItem>& items) {
    return SaveBulkState(ctx, storeName, &items);
  }
  // SaveBulkState with a braced list of items; {} is an empty list, while
  // SaveBulkState(ctx, storeName) gives no list at all.
  Error SaveBulkState(const CallContext& ctx, const std::string& storeName,
                      std::initializer_list<SetStateItem> items) {
    const std::vector<SetStateItem> list(items);
    return SaveBulkState(ctx, storeName, &list);
  }
  // SaveBulkState with items given one after the other.
  template <std::same_as<SetStateItem>... More>
  Error SaveBulkState(const CallContext& ctx, const std::string& storeName,
                      const SetStateItem& first, const More&... more) {
    const std::vector<SetStateItem> items{first, more...};
    return SaveBulkState(ctx, storeName, &items);
  }

  // The custom-content operations for a byte list or any type with a `to_json`.
  template <ConvertibleToJSON T>
  Result<std::string> InvokeMethodWithCustomContent(
      const CallContext& ctx, const std::string& appID, const std::string& methodName,
      const std::string& verb, const std::string& contentType, const T& content) {
    return InvokeMethodWithCustomContent(ctx, appID, methodName, verb, contentType,
                                         ToJSONValue(content));
  }
  template <ConvertibleToJSON T>
  Error PublishEventfromCustomContent(const CallContext& ctx, const std::string& pubsubName,
                                      const std::string& topicName, const T& data) {
    return PublishEventfromCustomContent(ctx, pubsubName, topicName, ToJSONValue(data));
  }
};

// The one implementation of Client, over a gRPC connection to the sidecar.
class GRPCClient final : public Client {
 public:
  GRPCClient(std::shared_ptr<ClientConn> conn, std::shared_ptr<proto::runtime::v1::ZorvClient> stub,
             std::string token);

  using Client::InvokeMethodWithCustomContent;
  using Client::PublishEventfromCustomContent;
  using Client::SaveBulkState;

  void Close() override;
  Error DeleteBulkState(const CallContext& ctx, const std::string& storeName,
                        const std::vector<std::string>& keys) override;
  Error DeleteBulkStateItems(const CallContext& ctx, const std::string& storeName,
                             const std::vector<DeleteStateItem>& items) override;
  Error DeleteState(const CallContext& ctx, const std::string& storeName,
                    const std::string& key) override;
  Error DeleteStateWithETag(const CallContext& ctx, const std::string& storeName,
                            const std::string& key, const ETag* etag, const StringMap& meta,
                            const StateOptions* opts) override;
  Error ExecuteStateTransaction(const CallContext& ctx, const std::string& storeName,
                                const StringMap& meta,
                                const std::vector<StateOperation>& ops) override;
  Result<std::map<std::string, StringMap>> GetBulkSecret(const CallContext& ctx,
                                                         const std::string& storeName,
                                                         const StringMap& meta) override;
  Result<std::vector<BulkStateItem>> GetBulkState(const CallContext& ctx,
                                                  const std::string& storeName,
                                                  const std::vector<std::string>& keys,
                                                  const StringMap& meta,
                                                  std::int32_t parallelism) override;
  Result<StringMap> GetSecret(const CallContext& ctx, const std::string& storeName,
                              const std::string& key, const StringMap& meta) override;
  Result<StateItem> GetState(const CallContext& ctx, const std::string& storeName,
                             const std::string& key) override;
  Result<StateItem> GetStateWithConsistency(const CallContext& ctx, const std::string& storeName,
                                            const std::string& key, const StringMap& meta,
                                            StateConsistency sc) override;
  Result<BindingEvent> InvokeBinding(const CallContext& ctx,
                                     const InvokeBindingRequest* in) override;
  Result<std::string> InvokeMethod(const CallContext& ctx, const std::string& appID,
                                   const std::string& methodName, const std::string& verb) override;
  Result<std::string> InvokeMethodWithContent(const CallContext& ctx, const std::string& appID,
                                              const std::string& methodName,
                                              const std::string& verb,
                                              const DataContent* content) override;
  Result<std::string> InvokeMethodWithCustomContent(
      const CallContext& ctx, const std::string& appID, const std::string& methodName,
      const std::string& verb, const std::string& contentType, const JSONValue& content) override;
  Error InvokeOutputBinding(const CallContext& ctx, const InvokeBindingRequest* in) override;
  Error PublishEvent(const CallContext& ctx, const std::string& pubsubName,
                     const std::string& topicName, const std::string& data) override;
  Error PublishEventfromCustomContent(const CallContext& ctx, const std::string& pubsubName,
                                      const std::string& topicName, const JSONValue& data) override;
  Error SaveBulkState(const CallContext& ctx, const std::string& storeName,
                      const std::vector<SetStateItem>* items) override;
  Error SaveState(const CallContext& ctx, const std::string& storeName, const std::string& key,
                  const std::string& data, const std::vector<StateOption>& so = {}) override;
  Error Shutdown(const CallContext& ctx) override;
  void WithAuthToken(const std::string& token) override;
  CallContext WithTraceID(const CallContext& ctx, const std::string& id) override;

 private:
  // `ctx` carrying "zorv-api-token" while a token is set, else `ctx` itself.
  CallContext withAuthToken(const CallContext& ctx) const;
  // `req` may be null.
  Result<std::string> invokeServiceWithRequest(const CallContext& ctx,
                                               const proto::runtime::v1::InvokeServiceRequest* req);
  // Sends `request` and wraps a failure with "error saving state".
  Error saveState(const CallContext& ctx, const proto::runtime::v1::SaveStateRequest& request);

  std::shared_ptr<ClientConn> connection;
  std::shared_ptr<proto::runtime::v1::ZorvClient> protoClient;
  std::string authToken;
  mutable std::mutex mux;
  // Whether authToken is non-empty; written under mux, read without it.
  std::atomic<bool> hasAuthToken;
};

// The shared client built from ZORV_GRPC_PORT, created by the first call.
Result<std::shared_ptr<Client>> NewClient();
// A new client for 127.0.0.1:`port`. A port that is not a decimal number
// from 1 to 65535 does not fail the creation: the client is never dialled and
// every call fails with Unavailable ("invalid port in address ...").
Result<std::shared_ptr<Client>> NewClientWithPort(const std::string& port);
// A new client for `address` ("host:port", or a gRPC target). A target that
// FindTargetFault refuses does not fail the creation: the client is never
// dialled and every call fails with Unavailable ("invalid port in address
// ..." or "control character in address ...").
Result<std::shared_ptr<Client>> NewClientWithAddress(const std::string& address);
// A new client over `conn`, which it then owns.
std::shared_ptr<Client> NewClientWithConnection(std::shared_ptr<ClientConn> conn);

// The gRPC target for loopback port `port`, an address literal that is never
// resolved as a name; none when `port` is not a decimal number from 1 to 65535.
std::optional<std::string> loopbackTarget(const std::string& port);

// The client's logger: standard output, no prefix.
Logger& logger();

}  // namespace zorv::client
