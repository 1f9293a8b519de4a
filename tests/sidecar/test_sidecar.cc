/*
 * Runs an in-process gRPC server whose answers a test can script and whose received calls it can
 * read back. Each RPC goes through Serve, which takes `mu`, records the call, applies a failure or
 * hold set for that method, and only then runs the handler. State handlers work on in-memory
 * stores and change them through Update, while the others mostly copy out a reply set beforehand.
 * The TestSidecar methods at the end read and write the same members under the same mutex, from
 * the test's threads. Start and Stop also take `lifecycle_mu`, before `mu`.
 */
#include "tests/sidecar/test_sidecar.h"

#include <grpc/grpc.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include <zorv/proto/runtime/v1/zorv.grpc.pb.h>

namespace zorv::testing {
namespace {

namespace v1 = zorv::proto::runtime::v1;
namespace common = zorv::proto::common::v1;
using google::protobuf::Empty;

// The entries of one state store by key.
using StateStore = std::map<std::string, StoredState>;

// A held call wakes at this interval to look at its context, because a client's cancellation does
// not notify `changed`.
constexpr auto kHoldPollInterval = std::chrono::milliseconds(5);
// How long Stop lets running calls finish before gRPC cancels them.
constexpr auto kShutdownGrace = std::chrono::seconds(2);

// Copies by length, since a string_ref need not end in a zero byte and binary metadata may contain
// some.
std::string Text(grpc::string_ref ref) { return std::string(ref.data(), ref.size()); }

// Tells an absent tag (null, no condition) from a present one, even if that is empty. The pointer
// leads into `item` and is valid only as long as it.
const common::Etag* EtagOf(const common::StateItem& item) {
  return item.has_etag() ? &item.etag() : nullptr;
}

// A write or delete conditioned on `etag` goes ahead only while the entry
// holds that very tag; an entry that does not exist holds no tag.
grpc::Status CheckEtag(const StateStore& store, const std::string& key, const common::Etag* etag) {
  // No tag means an unconditional write or delete, also for a key that does not exist.
  if (etag == nullptr) return grpc::Status::OK;
  auto entry = store.find(key);
  if (entry != store.end() && entry->second.etag == etag->value()) return grpc::Status::OK;
  return grpc::Status(grpc::StatusCode::ABORTED, "etag mismatch for key " + key);
}

}  // namespace

// Metadata may repeat a key; then one of its values is returned, with no promise which. Use
// `metadata` itself to see them all.
std::optional<std::string> RecordedCall::Metadata(const std::string& key) const {
  auto entry = metadata.find(key);
  if (entry == metadata.end()) return std::nullopt;
  return entry->second;
}

// The gRPC handlers together with the data they share with TestSidecar. gRPC may run handlers on
// several threads at once, so the data members are public but guarded by `mu`.
class TestSidecar::Service final : public v1::Zorv::Service {
 public:
  grpc::Status InvokeService(grpc::ServerContext* ctx, const v1::InvokeServiceRequest* in,
                             common::InvokeResponse* out) override {
    return ServeSetReply("InvokeService", ctx, *in, *out);
  }

  grpc::Status GetState(grpc::ServerContext* ctx, const v1::GetStateRequest* in,
                        v1::GetStateResponse* out) override {
    return Serve("GetState", ctx, *in, [&] {
      // A missing store or key is no error: the reply stays empty and the status is OK.
      if (const StoredState* entry = Find(in->store_name(), in->key())) {
        out->set_data(entry->value);
        out->set_etag(entry->etag);
        out->mutable_metadata()->insert(entry->metadata.begin(), entry->metadata.end());
      }
      return grpc::Status::OK;
    });
  }

  grpc::Status GetBulkState(grpc::ServerContext* ctx, const v1::GetBulkStateRequest* in,
                            v1::GetBulkStateResponse* out) override {
    return Serve("GetBulkState", ctx, *in, [&] {
      // One item per requested key, in request order, so a key asked for twice is answered twice.
      for (const std::string& key : in->keys())
        FillBulkItem(in->store_name(), key, *out->add_items());
      return grpc::Status::OK;
    });
  }

  grpc::Status SaveState(grpc::ServerContext* ctx, const v1::SaveStateRequest* in,
                         Empty*) override {
    return Serve("SaveState", ctx, *in, [&] {
      return Update(in->store_name(), [&](StateStore& store) {
        // Items apply in order to the same draft, so a later one sees the tags of earlier ones.
        // With key k at tag "4" and last_etag 4, an item without a tag writes k as "5"; a second
        // item for k conditioned on "4" then aborts, and k is back at "4".
        for (const common::StateItem& item : in->states()) {
          if (grpc::Status status = Write(store, item); !status.ok()) return status;
        }
        return grpc::Status::OK;
      });
    });
  }

  grpc::Status DeleteState(grpc::ServerContext* ctx, const v1::DeleteStateRequest* in,
                           Empty*) override {
    return Serve("DeleteState", ctx, *in, [&] {
      return Update(in->store_name(), [&](StateStore& store) {
        return Remove(store, in->key(), in->has_etag() ? &in->etag() : nullptr);
      });
    });
  }

  grpc::Status DeleteBulkState(grpc::ServerContext* ctx, const v1::DeleteBulkStateRequest* in,
                               Empty*) override {
    return Serve("DeleteBulkState", ctx, *in, [&] {
      return Update(in->store_name(), [&](StateStore& store) {
        for (const common::StateItem& item : in->states()) {
          if (grpc::Status status = Remove(store, item.key(), EtagOf(item)); !status.ok()) {
            return status;
          }
        }
        return grpc::Status::OK;
      });
    });
  }

  grpc::Status ExecuteStateTransaction(grpc::ServerContext* ctx,
                                       const v1::ExecuteStateTransactionRequest* in,
                                       Empty*) override {
    return Serve("ExecuteStateTransaction", ctx, *in, [&] {
      // Types are checked for the whole list before anything runs, so an unknown type gives
      // INVALID_ARGUMENT even when an earlier operation would fail on its tag. It also leaves
      // upsert and delete as the only cases below.
      for (const v1::TransactionalStateOperation& op : in->operations()) {
        if (op.operationtype() != "upsert" && op.operationtype() != "delete") {
          return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                              "unsupported operation type " + op.operationtype());
        }
      }
      return Update(in->storename(), [&](StateStore& store) {
        for (const v1::TransactionalStateOperation& op : in->operations()) {
          const common::StateItem& item = op.request();
          grpc::Status status = op.operationtype() == "upsert"
                                    ? Write(store, item)
                                    : Remove(store, item.key(), EtagOf(item));
          if (!status.ok()) return status;
        }
        return grpc::Status::OK;
      });
    });
  }

  grpc::Status PublishEvent(grpc::ServerContext* ctx, const v1::PublishEventRequest* in,
                            Empty*) override {
    // Events go nowhere; a test finds them through Calls("PublishEvent").
    return Serve("PublishEvent", ctx, *in, [] { return grpc::Status::OK; });
  }

  grpc::Status InvokeBinding(grpc::ServerContext* ctx, const v1::InvokeBindingRequest* in,
                             v1::InvokeBindingResponse* out) override {
    return ServeSetReply("InvokeBinding", ctx, *in, *out);
  }

  grpc::Status GetSecret(grpc::ServerContext* ctx, const v1::GetSecretRequest* in,
                         v1::GetSecretResponse* out) override {
    return ServeSetReply("GetSecret", ctx, *in, *out);
  }

  grpc::Status GetBulkSecret(grpc::ServerContext* ctx, const v1::GetBulkSecretRequest* in,
                             v1::GetBulkSecretResponse* out) override {
    return ServeSetReply("GetBulkSecret", ctx, *in, *out);
  }

  grpc::Status RegisterActorTimer(grpc::ServerContext* ctx, const v1::RegisterActorTimerRequest* in,
                                  Empty* out) override {
    return ServeSetReply("RegisterActorTimer", ctx, *in, *out);
  }

  grpc::Status UnregisterActorTimer(grpc::ServerContext* ctx,
                                    const v1::UnregisterActorTimerRequest* in,
                                    Empty* out) override {
    return ServeSetReply("UnregisterActorTimer", ctx, *in, *out);
  }

  grpc::Status RegisterActorReminder(grpc::ServerContext* ctx,
                                     const v1::RegisterActorReminderRequest* in,
                                     Empty* out) override {
    return ServeSetReply("RegisterActorReminder", ctx, *in, *out);
  }

  grpc::Status UnregisterActorReminder(grpc::ServerContext* ctx,
                                       const v1::UnregisterActorReminderRequest* in,
                                       Empty* out) override {
    return ServeSetReply("UnregisterActorReminder", ctx, *in, *out);
  }

  grpc::Status GetActorState(grpc::ServerContext* ctx, const v1::GetActorStateRequest* in,
                             v1::GetActorStateResponse* out) override {
    return ServeSetReply("GetActorState", ctx, *in, *out);
  }

  grpc::Status ExecuteActorStateTransaction(grpc::ServerContext* ctx,
                                            const v1::ExecuteActorStateTransactionRequest* in,
                                            Empty* out) override {
    return ServeSetReply("ExecuteActorStateTransaction", ctx, *in, *out);
  }

  grpc::Status InvokeActor(grpc::ServerContext* ctx, const v1::InvokeActorRequest* in,
                           v1::InvokeActorResponse* out) override {
    return ServeSetReply("InvokeActor", ctx, *in, *out);
  }

  grpc::Status GetMetadata(grpc::ServerContext* ctx, const Empty* in,
                           v1::GetMetadataResponse* out) override {
    return ServeSetReply("GetMetadata", ctx, *in, *out);
  }

  grpc::Status SetMetadata(grpc::ServerContext* ctx, const v1::SetMetadataRequest* in,
                           Empty* out) override {
    return ServeSetReply("SetMetadata", ctx, *in, *out);
  }

  grpc::Status Shutdown(grpc::ServerContext* ctx, const Empty* in, Empty*) override {
    return Serve("Shutdown", ctx, *in, [&] {
      // Only raises a flag that Wait looks for; the server keeps running. Calling Stop from here
      // would lock `mu` again while Serve holds it.
      shutdown_requested = true;
      changed.notify_all();
      return grpc::Status::OK;
    });
  }

  // Everything below is guarded by `mu`.
  mutable std::mutex mu;
  std::condition_variable changed;  // stop, shutdown
  std::vector<RecordedCall> calls;
  // The transparent comparator std::less<> lets Serve look up a string_view without building a
  // string.
  std::map<std::string, grpc::Status, std::less<>> failures;
  std::set<std::string, std::less<>> holds;
  std::map<std::string, std::unique_ptr<google::protobuf::Message>, std::less<>> replies;
  std::map<std::string, std::string> bulk_item_errors;
  std::map<std::string, StateStore, std::less<>> stores;
  // One counter for all stores, raised before use: the first write gets "1".
  std::uint64_t last_etag = 0;
  bool started = false;
  bool stopping = false;
  bool shutdown_requested = false;

  // Serialises Start and Stop.
  std::mutex lifecycle_mu;

  // The entry `key` of store `store_name`, or null; call under `mu`.
  const StoredState* Find(const std::string& store_name, const std::string& key) const {
    auto store = stores.find(store_name);
    if (store == stores.end()) return nullptr;
    auto entry = store->second.find(key);
    return entry == store->second.end() ? nullptr : &entry->second;
  }

 private:
  // Records the call, then fails or holds it as the test asked, else lets
  // `handle` serve it; `handle` runs under `mu`.
  template <typename Request, typename Handler>
  grpc::Status Serve(std::string_view method, grpc::ServerContext* ctx, const Request& in,
                     Handler handle) {
    // Held until the handler returns, so handlers run one at a time and must not lock `mu`
    // themselves. Only a held call gives it up while it waits.
    std::unique_lock lock(mu);
    // Recording comes first, so calls that fail or are held show up in Calls() too.
    Record(method, *ctx, in);
    // A failure wins over a hold when both are set for a method.
    if (auto failure = failures.find(method); failure != failures.end()) return failure->second;
    if (holds.contains(method)) return HoldUntilCancelled(lock, *ctx);
    return handle();
  }

  template <typename Request, typename Reply>
  grpc::Status ServeSetReply(std::string_view method, grpc::ServerContext* ctx, const Request& in,
                             Reply& out) {
    return Serve(method, ctx, in, [&] { return SetReplyInto(method, out); });
  }

  void Record(std::string_view method, const grpc::ServerContext& ctx,
              const google::protobuf::Message& in) {
    RecordedCall call;
    call.method = std::string(method);
    for (const auto& [key, value] : ctx.client_metadata()) {
      call.metadata.emplace(Text(key), Text(value));
    }
    // The request belongs to gRPC and ends with the call, so a copy is kept. New() makes a message
    // of the same concrete type, which the cast in As() relies on. Copies of a RecordedCall share
    // this message, so it also outlives ClearCalls.
    std::shared_ptr<google::protobuf::Message> copy(in.New());
    copy->CopyFrom(in);
    call.request = std::move(copy);
    calls.push_back(std::move(call));
  }

  // Waiting on `lock` frees `mu`, so other calls and the test can go on meanwhile. The loop ends
  // on cancellation, on an expired deadline or on Stop; ClearFailures does not release a call
  // already held.
  grpc::Status HoldUntilCancelled(std::unique_lock<std::mutex>& lock,
                                  const grpc::ServerContext& ctx) {
    while (!stopping && !ctx.IsCancelled()) changed.wait_for(lock, kHoldPollInterval);
    return grpc::Status(grpc::StatusCode::CANCELLED, "call cancelled");
  }

  grpc::Status SetReplyInto(std::string_view method, google::protobuf::Message& out) const {
    auto reply = replies.find(method);
    if (reply == replies.end()) {
      return grpc::Status(grpc::StatusCode::UNIMPLEMENTED,
                          "no reply set for " + std::string(method));
    }
    // CopyFrom needs both messages to be of one type, so a mismatch is answered here. An
    // InvokeResponse set for "GetSecret", for example, gives INTERNAL with both type names in the
    // text.
    if (reply->second->GetDescriptor() != out.GetDescriptor()) {
      return grpc::Status(grpc::StatusCode::INTERNAL, "reply set for " + std::string(method) +
                                                          " is a " + reply->second->GetTypeName() +
                                                          ", not a " + out.GetTypeName());
    }
    out.CopyFrom(*reply->second);
    return grpc::Status::OK;
  }

  void FillBulkItem(const std::string& store_name, const std::string& key,
                    v1::BulkStateItem& item) const {
    // The key is set even when nothing is stored, so the caller can match each item to its
    // request. An error text is added to the data and does not replace it.
    item.set_key(key);
    if (const StoredState* entry = Find(store_name, key)) {
      item.set_data(entry->value);
      item.set_etag(entry->etag);
      item.mutable_metadata()->insert(entry->metadata.begin(), entry->metadata.end());
    }
    if (auto error = bulk_item_errors.find(key); error != bulk_item_errors.end()) {
      item.set_error(error->second);
    }
  }

  // Applies `apply` to a copy of the store and keeps the result only when it
  // succeeds, so that a failed call changes nothing.
  template <typename Apply>
  grpc::Status Update(const std::string& store_name, Apply apply) {
    auto store = stores.find(store_name);
    // An unknown store starts empty and is created only on success, even if `apply` wrote nothing.
    StateStore draft = store == stores.end() ? StateStore{} : store->second;
    const std::uint64_t etag_before = last_etag;
    grpc::Status status = apply(draft);
    if (!status.ok()) {
      // Tags handed out by the failed attempt are taken back, so the next successful write
      // continues without a gap.
      last_etag = etag_before;
      return status;
    }
    stores[store_name] = std::move(draft);
    return grpc::Status::OK;
  }

  grpc::Status Write(StateStore& store, const common::StateItem& item) {
    if (grpc::Status status = CheckEtag(store, item.key(), EtagOf(item)); !status.ok()) {
      return status;
    }
    // Replaces the whole entry: metadata from an earlier write is not merged in.
    store[item.key()] = StoredState{
        .value = item.value(),
        .etag = std::to_string(++last_etag),
        .metadata = {item.metadata().begin(), item.metadata().end()},
    };
    return grpc::Status::OK;
  }

  static grpc::Status Remove(StateStore& store, const std::string& key, const common::Etag* etag) {
    if (grpc::Status status = CheckEtag(store, key, etag); !status.ok()) return status;
    // Deleting a missing key without a tag removes nothing and still succeeds; with a tag, the
    // check above has already aborted it.
    store.erase(key);
    return grpc::Status::OK;
  }
};

TestSidecar::TestSidecar() : service_(std::make_unique<Service>()) {}

// Handlers use `service_`, so the server is stopped before the members go away. After an earlier
// Stop this does little, as `server_` is then null.
TestSidecar::~TestSidecar() { Stop(); }

// The inner block releases `mu` before the server is built, because calls can arrive as soon as it
// listens and their handlers need that mutex.
Error TestSidecar::Start(int port) {
  std::lock_guard lifecycle(service_->lifecycle_mu);
  {
    std::lock_guard lock(service_->mu);
    // `started` is not set back, so an object gets one try: Start is refused after Stop and after
    // a failed Start as well.
    if (service_->started) return Error::New("test sidecar already started");
    service_->started = true;
  }
  const std::string requested = "127.0.0.1:" + std::to_string(port);
  int selected = 0;
  grpc::ServerBuilder builder;
  // BuildAndStart fills `selected` with the bound port, which differs from `port` when that is 0.
  // It stays 0 if binding fails, hence the test below.
  builder.AddListeningPort(requested, grpc::InsecureServerCredentials(), &selected);
  // A port that another process holds must fail here, not be shared.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  // Read only here, so a limit set after Start has no effect.
  if (max_receive_size_) builder.SetMaxReceiveMessageSize(*max_receive_size_);
  builder.RegisterService(service_.get());
  server_ = builder.BuildAndStart();
  if (server_ == nullptr || selected == 0) {
    server_.reset();
    return Error::New("test sidecar cannot listen on " + requested);
  }
  port_ = selected;
  return {};
}

void TestSidecar::SetMaxReceiveMessageSize(int bytes) { max_receive_size_ = bytes; }

void TestSidecar::Stop() {
  std::lock_guard lifecycle(service_->lifecycle_mu);
  {
    std::lock_guard lock(service_->mu);
    // Set and announced before Shutdown, so that held calls and Wait return at once and do not use
    // up the grace period. `mu` is free again by then, since handlers need it to finish.
    service_->stopping = true;
  }
  service_->changed.notify_all();
  // Reached with no server before Start, after a failed one, or on a second Stop.
  if (server_ == nullptr) return;
  server_->Shutdown(std::chrono::system_clock::now() + kShutdownGrace);
  server_.reset();
}

int TestSidecar::port() const { return port_; }

// Gives port 0 until Start has succeeded.
std::string TestSidecar::address() const { return "127.0.0.1:" + std::to_string(port_); }

void TestSidecar::Wait() {
  std::unique_lock lock(service_->mu);
  // The flags are tested under `mu` before sleeping, so a Stop or Shutdown that came earlier is
  // not missed. Neither flag is reset, and later calls return at once.
  service_->changed.wait(lock, [&] { return service_->stopping || service_->shutdown_requested; });
}

// Returns a copy, so the caller can walk it while new calls are being recorded.
std::vector<RecordedCall> TestSidecar::Calls() const {
  std::lock_guard lock(service_->mu);
  return service_->calls;
}

std::vector<RecordedCall> TestSidecar::Calls(std::string_view method) const {
  std::lock_guard lock(service_->mu);
  std::vector<RecordedCall> matching;
  for (const RecordedCall& call : service_->calls) {
    if (call.method == method) matching.push_back(call);
  }
  return matching;
}

void TestSidecar::ClearCalls() {
  std::lock_guard lock(service_->mu);
  service_->calls.clear();
}

// Replaces a status set earlier for the method. The handler is skipped whatever the status, so a
// failing SaveState stores nothing.
void TestSidecar::FailWith(std::string method, grpc::Status status) {
  std::lock_guard lock(service_->mu);
  service_->failures.insert_or_assign(std::move(method), std::move(status));
}

void TestSidecar::HoldUntilCancelled(std::string method) {
  std::lock_guard lock(service_->mu);
  service_->holds.insert(std::move(method));
}

void TestSidecar::ClearFailures() {
  std::lock_guard lock(service_->mu);
  service_->failures.clear();
  // Drops both kinds of fault; replies and bulk item errors stay set.
  service_->holds.clear();
}

void TestSidecar::SetReply(std::string method, const google::protobuf::Message& reply) {
  // Cloned, so the caller may change or destroy `reply` afterwards.
  std::unique_ptr<google::protobuf::Message> copy(reply.New());
  copy->CopyFrom(reply);
  std::lock_guard lock(service_->mu);
  service_->replies.insert_or_assign(std::move(method), std::move(copy));
}

void TestSidecar::SetBulkStateItemError(std::string key, std::string text) {
  std::lock_guard lock(service_->mu);
  // Kept by key alone, so the text appears for that key in every store.
  service_->bulk_item_errors.insert_or_assign(std::move(key), std::move(text));
}

std::optional<StoredState> TestSidecar::Get(const std::string& store,
                                            const std::string& key) const {
  std::lock_guard lock(service_->mu);
  const StoredState* entry = service_->Find(store, key);
  if (entry == nullptr) return std::nullopt;
  // Copied while `mu` is held, because the pointer from Find may dangle once another call changes
  // the store.
  return *entry;
}

void TestSidecar::Put(const std::string& store, const std::string& key, StoredState state) {
  std::lock_guard lock(service_->mu);
  // Bypasses the tag check and creates the store if needed. The entry keeps the tag it came with,
  // and `last_etag` does not move.
  service_->stores[store].insert_or_assign(key, std::move(state));
}

std::map<std::string, StoredState> TestSidecar::Store(const std::string& store) const {
  std::lock_guard lock(service_->mu);
  auto entries = service_->stores.find(store);
  // A store never written to looks the same as an empty one.
  return entries == service_->stores.end() ? StateStore{} : entries->second;
}

}  // namespace zorv::testing
