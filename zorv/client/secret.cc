#include <zorv/client/client.h>

namespace zorv::client {

namespace rt = proto::runtime::v1;

namespace {

Error hasRequiredSecretArgs(const std::string& storeName, const std::string& key) {
  if (storeName.empty()) return Error::New("nil storeName");
  if (key.empty()) return Error::New("nil key");
  return {};
}

StringMap toStringMap(const google::protobuf::Map<std::string, std::string>& values) {
  return StringMap(values.begin(), values.end());
}

}  // namespace

Result<StringMap> GRPCClient::GetSecret(const CallContext& ctx, const std::string& storeName,
                                        const std::string& key, const StringMap& meta) {
  if (auto err = hasRequiredSecretArgs(storeName, key)) return std::unexpected(err);

  rt::GetSecretRequest request;
  request.set_store_name(storeName);
  request.set_key(key);
  request.mutable_metadata()->insert(meta.begin(), meta.end());

  auto reply = protoClient->GetSecret(withAuthToken(ctx), request);
  if (!reply) return std::unexpected(Error::Wrap("error invoking service", reply.error()));
  return toStringMap(reply->data());
}

Result<std::map<std::string, StringMap>> GRPCClient::GetBulkSecret(const CallContext& ctx,
                                                                   const std::string& storeName,
                                                                   const StringMap& meta) {
  if (storeName.empty()) return std::unexpected(Error::New("nil storeName"));

  rt::GetBulkSecretRequest request;
  request.set_store_name(storeName);
  request.mutable_metadata()->insert(meta.begin(), meta.end());

  auto reply = protoClient->GetBulkSecret(withAuthToken(ctx), request);
  if (!reply) return std::unexpected(Error::Wrap("error invoking service", reply.error()));

  std::map<std::string, StringMap> secrets;
  for (const auto& [name, secret] : reply->data())
    secrets.emplace(name, toStringMap(secret.secrets()));
  return secrets;
}

}  // namespace zorv::client
