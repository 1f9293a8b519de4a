#pragma once

#include <google/protobuf/message.h>
#include <grpcpp/server.h>
#include <grpcpp/support/status.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zorv/platform/error.h>

namespace zorv::testing {

// One call as the test sidecar received it.
struct RecordedCall {
  std::string method;                                // "SaveState"
  std::multimap<std::string, std::string> metadata;  // the call's client metadata
  std::shared_ptr<const google::protobuf::Message> request;

  template <typename Request>
  const Request& As() const {
    return dynamic_cast<const Request&>(*request);
  }
  // The value of metadata `key`, if the call carried it.
  std::optional<std::string> Metadata(const std::string& key) const;
};

// One entry of a state store.
struct StoredState {
  std::string value;
  std::string etag;
  std::map<std::string, std::string> metadata;
};

// A sidecar for tests: a real gRPC server on loopback that serves every method
// of the runtime service. It keeps state in memory per store, gives each write
// a new entity tag, records every request with its call metadata, and answers
// the methods without a store of their own (invocation, bindings, secrets,
// actors, metadata) with whatever a test set, or Unimplemented until then.
// Any method can be made to fail with a status, or to hold each call until
// the caller cancels it or its deadline passes.
class TestSidecar {
 public:
  TestSidecar();
  ~TestSidecar();
  TestSidecar(const TestSidecar&) = delete;
  TestSidecar& operator=(const TestSidecar&) = delete;

  // Requests up to `bytes` are accepted from Start on (gRPC's default: 4 MiB).
  void SetMaxReceiveMessageSize(int bytes);
  // Listens on 127.0.0.1:`port`; 0 picks a free port.
  Error Start(int port = 0);
  void Stop();
  int port() const;
  std::string address() const;  // "127.0.0.1:<port>"
  // Blocks until Stop() is called or a Shutdown call arrives.
  void Wait();

  // Requests received so far, in arrival order; all of them or one method's.
  std::vector<RecordedCall> Calls() const;
  std::vector<RecordedCall> Calls(std::string_view method) const;
  void ClearCalls();

  // Every later call of `method` fails with `status` (until ClearFailures).
  void FailWith(std::string method, grpc::Status status);
  // Every later call of `method` waits until it is cancelled or expires.
  void HoldUntilCancelled(std::string method);
  void ClearFailures();

  // The reply of a method that has no store of its own ("InvokeService",
  // "InvokeBinding", "GetSecret", "GetBulkSecret", "GetActorState",
  // "InvokeActor", "GetMetadata"; also the other actor methods and
  // "SetMetadata", whose reply is an Empty). A reply of another type than the
  // method's makes its calls fail with Internal.
  void SetReply(std::string method, const google::protobuf::Message& reply);

  // Every later GetBulkState entry for `key` carries the error text `text`.
  void SetBulkStateItemError(std::string key, std::string text);

  // State stores.
  std::optional<StoredState> Get(const std::string& store, const std::string& key) const;
  void Put(const std::string& store, const std::string& key, StoredState state);
  std::map<std::string, StoredState> Store(const std::string& store) const;

 private:
  class Service;
  std::unique_ptr<Service> service_;
  std::unique_ptr<grpc::Server> server_;
  int port_ = 0;
  std::optional<int> max_receive_size_;
};

}  // namespace zorv::testing
