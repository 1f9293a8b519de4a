#include <utility>

#include <zorv/client/client.h>

namespace zorv::client {

namespace pb = proto::common::v1;
namespace rt = proto::runtime::v1;

namespace {

// Last-write concurrency and strong consistency; only ever read.
const pb::StateOptions& stateOptionDefault() {
  static const pb::StateOptions defaults = [] {
    pb::StateOptions options;
    options.set_concurrency(pb::StateOptions_StateConcurrency_CONCURRENCY_LAST_WRITE);
    options.set_consistency(pb::StateOptions_StateConsistency_CONSISTENCY_STRONG);
    return options;
  }();
  return defaults;
}

// The options record that SaveState sends: the defaults when no function is
// given, else every function applied in order to a zeroed record.
std::expected<StateOptions, Error> stateOptionsFrom(const std::vector<StateOption>& so) {
  if (so.empty()) return copyStateOptionDefault();
  StateOptions options;
  for (const auto& option : so) {
    if (!option) return std::unexpected(Error::New("nil state option"));
    option(options);
  }
  return options;
}

}  // namespace

std::string_view String(StateConcurrency c) {
  switch (c) {
    case StateConcurrencyFirstWrite:
      return "first-write";
    case StateConcurrencyLastWrite:
      return "last-write";
    default:
      return "undefined";
  }
}

std::string_view String(StateConsistency c) {
  switch (c) {
    case StateConsistencyEventual:
      return "eventual";
    case StateConsistencyStrong:
      return "strong";
    default:
      return "undefined";
  }
}

std::string_view String(OperationType t) {
  switch (t) {
    case StateOperationTypeUpsert:
      return "upsert";
    case StateOperationTypeDelete:
      return "delete";
    default:
      return "undefined";
  }
}

pb::StateOptions_StateConcurrency GetPBConcurrency(StateConcurrency c) {
  return static_cast<pb::StateOptions_StateConcurrency>(static_cast<std::int32_t>(c));
}

pb::StateOptions_StateConsistency GetPBConsistency(StateConsistency c) {
  return static_cast<pb::StateOptions_StateConsistency>(static_cast<std::int32_t>(c));
}

pb::StateOptions copyStateOptionDefaultPB() {
  pb::StateOptions options;
  options.set_concurrency(stateOptionDefault().concurrency());
  options.set_consistency(stateOptionDefault().consistency());
  return options;
}

StateOptions copyStateOptionDefault() {
  return StateOptions{
      .Concurrency = static_cast<StateConcurrency>(stateOptionDefault().concurrency()),
      .Consistency = static_cast<StateConsistency>(stateOptionDefault().consistency()),
  };
}

pb::StateOptions toProtoStateOptions(const StateOptions* so) {
  if (!so) return copyStateOptionDefaultPB();
  pb::StateOptions options;
  options.set_concurrency(GetPBConcurrency(so->Concurrency));
  options.set_consistency(GetPBConsistency(so->Consistency));
  return options;
}

pb::StateOptions toProtoStateOptions(const std::optional<StateOptions>& so) {
  return toProtoStateOptions(so ? &*so : nullptr);
}

pb::Etag toProtoEtag(const ETag& etag) {
  pb::Etag message;
  message.set_value(etag.Value);
  return message;
}

pb::StateItem toProtoSaveStateItem(const SetStateItem& si) {
  pb::StateItem item;
  item.set_key(si.Key);
  item.set_value(si.Value);
  item.mutable_metadata()->insert(si.Metadata.begin(), si.Metadata.end());
  *item.mutable_options() = toProtoStateOptions(si.Options);
  if (si.Etag) *item.mutable_etag() = toProtoEtag(*si.Etag);
  return item;
}

Error hasRequiredStateArgs(const std::string& storeName, const std::string& key) {
  if (storeName.empty()) return Error::New("store");
  if (key.empty()) return Error::New("key");
  return {};
}

StringMap takeMetadata(google::protobuf::Map<std::string, std::string>& metadata) {
  StringMap taken;
  for (auto& [key, value] : metadata) taken.emplace(key, std::move(value));
  return taken;
}

// The same request as SaveBulkState with one item of this key, value and
// options, built in place so that the value is copied only into it.
Error GRPCClient::SaveState(const CallContext& ctx, const std::string& storeName,
                            const std::string& key, const std::string& data,
                            const std::vector<StateOption>& so) {
  auto options = stateOptionsFrom(so);
  if (!options) return options.error();
  if (storeName.empty()) return Error::New("nil store");

  rt::SaveStateRequest request;
  request.set_store_name(storeName);
  pb::StateItem& item = *request.add_states();
  item.set_key(key);
  item.set_value(data);
  *item.mutable_options() = toProtoStateOptions(&*options);
  return saveState(ctx, request);
}

Error GRPCClient::SaveBulkState(const CallContext& ctx, const std::string& storeName,
                                const std::vector<SetStateItem>* items) {
  if (storeName.empty()) return Error::New("nil store");
  if (!items) return Error::New("nil item");

  rt::SaveStateRequest request;
  request.set_store_name(storeName);
  for (const auto& item : *items) *request.add_states() = toProtoSaveStateItem(item);
  return saveState(ctx, request);
}

Error GRPCClient::saveState(const CallContext& ctx, const rt::SaveStateRequest& request) {
  auto reply = protoClient->SaveState(withAuthToken(ctx), request);
  if (!reply) return Error::Wrap("error saving state", reply.error());
  return {};
}

Result<StateItem> GRPCClient::GetState(const CallContext& ctx, const std::string& storeName,
                                       const std::string& key) {
  return GetStateWithConsistency(ctx, storeName, key, {}, StateConsistencyStrong);
}

Result<StateItem> GRPCClient::GetStateWithConsistency(const CallContext& ctx,
                                                      const std::string& storeName,
                                                      const std::string& key, const StringMap& meta,
                                                      StateConsistency sc) {
  if (Error err = hasRequiredStateArgs(storeName, key)) {
    return std::unexpected(Error::Wrap("missing required arguments", err));
  }

  rt::GetStateRequest request;
  request.set_store_name(storeName);
  request.set_key(key);
  request.set_consistency(GetPBConsistency(sc));
  request.mutable_metadata()->insert(meta.begin(), meta.end());

  auto reply = protoClient->GetState(withAuthToken(ctx), request);
  if (!reply) return std::unexpected(Error::Wrap("error getting state", reply.error()));
  return StateItem{
      .Key = key,
      .Value = takeText(reply->data(), [&] { return reply->mutable_data(); }),
      .Etag = takeText(reply->etag(), [&] { return reply->mutable_etag(); }),
      .Metadata = takeMetadata(reply->metadata(), [&] { return reply->mutable_metadata(); }),
  };
}

Error GRPCClient::DeleteState(const CallContext& ctx, const std::string& storeName,
                              const std::string& key) {
  return DeleteStateWithETag(ctx, storeName, key, nullptr, {}, nullptr);
}

Error GRPCClient::DeleteStateWithETag(const CallContext& ctx, const std::string& storeName,
                                      const std::string& key, const ETag* etag,
                                      const StringMap& meta, const StateOptions* opts) {
  if (Error err = hasRequiredStateArgs(storeName, key)) {
    return Error::Wrap("missing required arguments", err);
  }

  rt::DeleteStateRequest request;
  request.set_store_name(storeName);
  request.set_key(key);
  *request.mutable_options() = toProtoStateOptions(opts);
  request.mutable_metadata()->insert(meta.begin(), meta.end());
  if (etag) *request.mutable_etag() = toProtoEtag(*etag);

  auto reply = protoClient->DeleteState(withAuthToken(ctx), request);
  if (!reply) return Error::Wrap("error deleting state", reply.error());
  return {};
}

}  // namespace zorv::client
