// Saves a small JSON record in the sidecar's state store, reads it back, and
// tells a sidecar that cannot be reached apart from other failures by the
// call's status code. The port comes from ZORV_GRPC_PORT (default 50001).
#include <grpcpp/support/status_code_enum.h>

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include <zorv/client/client.h>

namespace {

constexpr int kUnreachable = 3;

int Fail(const zorv::Error& err) {
  const auto status = zorv::FindStatus(err);
  if (status && status->code == grpc::StatusCode::UNAVAILABLE) {
    std::cerr << "the sidecar cannot be reached: " << status->message << '\n';
    return kUnreachable;
  }
  std::cerr << err.text() << '\n';
  return EXIT_FAILURE;
}

}  // namespace

int main() {
  auto client = zorv::client::NewClient();
  if (!client) return Fail(client.error());
  const auto ctx = zorv::CallContext::Background();

  const nlohmann::json order = {{"id", 7}, {"item", "green tea"}, {"quantity", 2}};
  if (zorv::Error err = (*client)->SaveState(ctx, "statestore", "order_7", order.dump())) {
    return Fail(err);
  }

  auto item = (*client)->GetState(ctx, "statestore", "order_7");
  if (!item) return Fail(item.error());
  const auto read = nlohmann::json::parse(item->Value, nullptr, /*allow_exceptions=*/false);
  if (read != order) {
    std::cerr << "read back something else: " << item->Value << '\n';
    return EXIT_FAILURE;
  }
  std::cout << "read back " << item->Key << ": " << read.dump() << '\n';
  (*client)->Close();
  return EXIT_SUCCESS;
}
