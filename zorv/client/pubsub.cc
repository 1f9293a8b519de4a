#include <utility>

#include <zorv/client/client.h>
#include <zorv/platform/json.h>

namespace zorv::client {

namespace rt = proto::runtime::v1;

namespace {

constexpr const char* kJSONContentType = "application/json";

Error hasRequiredPublishArgs(const std::string& pubsubName, const std::string& topicName) {
  if (pubsubName.empty()) return Error::New("pubsubName name required");
  if (topicName.empty()) return Error::New("topic name required");
  return {};
}

rt::PublishEventRequest toProtoPublishEventRequest(const std::string& pubsubName,
                                                   const std::string& topicName, std::string data) {
  rt::PublishEventRequest request;
  request.set_pubsub_name(pubsubName);
  request.set_topic(topicName);
  request.set_data(std::move(data));
  return request;
}

// An absent value encodes as null.
std::expected<std::string, Error> encodeJSON(const JSONValue& data) {
  return data ? EncodeJSON(*data) : EncodeJSON(nullptr);
}

Error publish(rt::ZorvClient& stub, const CallContext& ctx,
              const rt::PublishEventRequest& request) {
  auto reply = stub.PublishEvent(ctx, request);
  if (!reply) {
    return Error::Wrap("error publishing event unto " + request.topic() + " topic", reply.error());
  }
  return {};
}

}  // namespace

Error GRPCClient::PublishEvent(const CallContext& ctx, const std::string& pubsubName,
                               const std::string& topicName, const std::string& data) {
  if (auto err = hasRequiredPublishArgs(pubsubName, topicName)) return err;

  const auto request = toProtoPublishEventRequest(pubsubName, topicName, data);
  return publish(*protoClient, withAuthToken(ctx), request);
}

Error GRPCClient::PublishEventfromCustomContent(const CallContext& ctx,
                                                const std::string& pubsubName,
                                                const std::string& topicName,
                                                const JSONValue& data) {
  if (auto err = hasRequiredPublishArgs(pubsubName, topicName)) return err;

  auto encoded = encodeJSON(data);
  if (!encoded) return Error::WrapWithoutStack("error serializing input struct", encoded.error());

  auto request = toProtoPublishEventRequest(pubsubName, topicName, std::move(*encoded));
  request.set_data_content_type(kJSONContentType);
  return publish(*protoClient, withAuthToken(ctx), request);
}

}  // namespace zorv::client
