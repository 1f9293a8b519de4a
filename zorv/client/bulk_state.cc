// Bulk reads, bulk deletions and state transactions of GRPCClient.

#include <string>
#include <utility>
#include <vector>

#include <zorv/client/client.h>

namespace zorv::client {

namespace {

namespace common = proto::common::v1;
namespace runtime = proto::runtime::v1;

// Takes over the entry's bytes and metadata values; the reply entry is left
// emptied.
BulkStateItem takeBulkStateItem(runtime::BulkStateItem& entry) {
  return BulkStateItem{
      .Key = takeText(entry.key(), [&] { return entry.mutable_key(); }),
      .Value = takeText(entry.data(), [&] { return entry.mutable_data(); }),
      .Etag = takeText(entry.etag(), [&] { return entry.mutable_etag(); }),
      .Metadata = takeMetadata(entry.metadata(), [&] { return entry.mutable_metadata(); }),
      .Error = takeText(entry.error(), [&] { return entry.mutable_error(); })};
}

// The entries of `reply` in the reply's order, moved out of it into `items`.
void takeBulkStateItems(runtime::GetBulkStateResponse& reply, std::vector<BulkStateItem>& items) {
  items.reserve(static_cast<std::size_t>(reply.items_size()));
  for (runtime::BulkStateItem& entry : *reply.mutable_items()) {
    items.push_back(takeBulkStateItem(entry));
  }
}

// A bulk-deletion entry: everything but the value, which is never sent.
common::StateItem toProtoDeleteStateItem(const DeleteStateItem& di) {
  common::StateItem entry;
  entry.set_key(di.Key);
  entry.mutable_metadata()->insert(di.Metadata.begin(), di.Metadata.end());
  *entry.mutable_options() = toProtoStateOptions(di.Options);
  if (di.Etag) *entry.mutable_etag() = toProtoEtag(*di.Etag);
  return entry;
}

runtime::TransactionalStateOperation toProtoStateOperation(const StateOperation& op) {
  runtime::TransactionalStateOperation step;
  step.set_operationtype(std::string(String(op.Type)));
  *step.mutable_request() = toProtoSaveStateItem(op.Item);
  return step;
}

}  // namespace

Result<std::vector<BulkStateItem>> GRPCClient::GetBulkState(const CallContext& ctx,
                                                            const std::string& storeName,
                                                            const std::vector<std::string>& keys,
                                                            const StringMap& meta,
                                                            std::int32_t parallelism) {
  if (storeName.empty()) return std::unexpected(Error::New("nil store"));
  if (keys.empty()) return std::unexpected(Error::New("keys required"));

  runtime::GetBulkStateRequest request;
  request.set_store_name(storeName);
  request.mutable_keys()->Add(keys.begin(), keys.end());
  request.mutable_metadata()->insert(meta.begin(), meta.end());
  request.set_parallelism(parallelism);

  // Made before the call, as a sidecar answers with one entry per key: the
  // result then lies below the reply's many small blocks, and freeing it
  // hands far less of the heap back to the system, which the next call
  // would fault in again.
  std::vector<BulkStateItem> items;
  items.reserve(keys.size());
  auto reply = protoClient->GetBulkState(withAuthToken(ctx), request);
  if (!reply) return std::unexpected(Error::Wrap("error getting state", reply.error()));
  takeBulkStateItems(*reply, items);
  return items;
}

Error GRPCClient::DeleteBulkState(const CallContext& ctx, const std::string& storeName,
                                  const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  std::vector<DeleteStateItem> items;
  items.reserve(keys.size());
  for (const std::string& key : keys) {
    items.push_back(
        DeleteStateItem{.Key = key, .Value = {}, .Etag = {}, .Metadata = {}, .Options = {}});
  }
  return DeleteBulkStateItems(ctx, storeName, items);
}

Error GRPCClient::DeleteBulkStateItems(const CallContext& ctx, const std::string& storeName,
                                       const std::vector<DeleteStateItem>& items) {
  if (items.empty()) return {};

  runtime::DeleteBulkStateRequest request;
  request.set_store_name(storeName);
  request.mutable_states()->Reserve(static_cast<int>(items.size()));
  for (const DeleteStateItem& item : items) {
    if (Error err = hasRequiredStateArgs(storeName, item.Key)) {
      return Error::Wrap("missing required arguments", err);
    }
    *request.add_states() = toProtoDeleteStateItem(item);
  }

  auto reply = protoClient->DeleteBulkState(withAuthToken(ctx), request);
  if (!reply) return reply.error();
  return {};
}

Error GRPCClient::ExecuteStateTransaction(const CallContext& ctx, const std::string& storeName,
                                          const StringMap& meta,
                                          const std::vector<StateOperation>& ops) {
  if (storeName.empty()) return Error::New("nil storeName");
  if (ops.empty()) return {};

  runtime::ExecuteStateTransactionRequest request;
  request.set_storename(storeName);
  for (const StateOperation& op : ops) *request.add_operations() = toProtoStateOperation(op);
  request.mutable_metadata()->insert(meta.begin(), meta.end());

  auto reply = protoClient->ExecuteStateTransaction(withAuthToken(ctx), request);
  if (!reply) return Error::Wrap("error executing state transaction", reply.error());
  return {};
}

}  // namespace zorv::client
