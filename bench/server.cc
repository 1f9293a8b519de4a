// zorv-bench-server: serves canned replies of the runtime service on a free
// port of 127.0.0.1 until it is killed, for the benchmark. GetState gives
// the value named by the key, GetBulkState one entry per key for the key
// counts of the benchmark, SaveState keeps nothing.

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "bench/canned.h"
#include "zorv/proto/runtime/v1/zorv.grpc.pb.h"

namespace {

namespace rt = zorv::proto::runtime::v1;
namespace bench = zorv::bench;

class CannedZorv final : public rt::Zorv::Service {
 public:
  CannedZorv() {
    for (std::size_t size : bench::kValueSizes) {
      rt::GetStateResponse& reply = values_[bench::ValueKey(size)];
      reply.set_data(bench::Value(size));
      reply.set_etag("1");
    }
    for (std::size_t count : bench::kBulkKeyCounts) {
      rt::GetBulkStateResponse& reply = bulk_[static_cast<int>(count)];
      for (std::size_t i = 0; i < count; ++i) {
        rt::BulkStateItem* item = reply.add_items();
        item->set_key(bench::BulkKey(i));
        item->set_data(bench::Value(bench::kBulkValueSize));
        item->set_etag("1");
      }
    }
  }

  grpc::Status GetState(grpc::ServerContext* /*context*/, const rt::GetStateRequest* request,
                        rt::GetStateResponse* reply) override {
    auto found = values_.find(request->key());
    if (found == values_.end()) {
      return {grpc::StatusCode::NOT_FOUND, "no value under " + request->key()};
    }
    *reply = found->second;
    return grpc::Status::OK;
  }

  grpc::Status GetBulkState(grpc::ServerContext* /*context*/,
                            const rt::GetBulkStateRequest* request,
                            rt::GetBulkStateResponse* reply) override {
    auto found = bulk_.find(request->keys_size());
    if (found == bulk_.end()) {
      return {grpc::StatusCode::NOT_FOUND,
              "no bulk reply of " + std::to_string(request->keys_size()) + " keys"};
    }
    *reply = found->second;
    return grpc::Status::OK;
  }

  grpc::Status SaveState(grpc::ServerContext* /*context*/, const rt::SaveStateRequest* /*request*/,
                         google::protobuf::Empty* /*reply*/) override {
    return grpc::Status::OK;
  }

 private:
  std::map<std::string, rt::GetStateResponse> values_;
  std::map<int, rt::GetBulkStateResponse> bulk_;
};

}  // namespace

int main() {
  CannedZorv service;
  int port = 0;
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server || port == 0) {
    std::cerr << "bench server: cannot listen on 127.0.0.1\n";
    return EXIT_FAILURE;
  }
  std::cout << "bench server listening on 127.0.0.1:" << port << std::endl;
  // Nothing is kept, so the server has nothing to finish when it is killed.
  server->Wait();
  return EXIT_SUCCESS;
}
