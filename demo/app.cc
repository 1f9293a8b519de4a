// The order state demo: ten passes of save, read and delete against the
// sidecar's state store "statestore".

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "demo/deferred.h"
#include "demo/panic.h"
#include "demo/record_text.h"

#include <zorv/client/client.h>
#include <zorv/platform/call_context.h>
#include <zorv/platform/logger.h>

namespace {

constexpr const char* STATE_STORE_NAME = "statestore";
constexpr int kPasses = 10;
constexpr int kOrderIdBound = 999;
constexpr std::chrono::nanoseconds kPause(5000);

// The process-wide generator: seeded once with 1, so every run draws the same numbers.
int NextOrderId() {
  static std::mt19937 generator(1);
  static std::uniform_int_distribution<int> orderIds(0, kOrderIdBound - 1);
  return orderIds(generator);
}

void RunPass(const zorv::CallContext& ctx, zorv::demo::Deferred& deferred) {
  using zorv::demo::Panic;
  std::this_thread::sleep_for(kPause);
  const int orderId = NextOrderId();

  auto client = zorv::client::NewClient();
  if (!client) Panic(client.error(), deferred);
  deferred.Add([c = *client] { c->Close(); });

  // The number as decimal text, stored as the bytes of that text.
  const std::string order = std::to_string(orderId + 1);
  if (auto err = (*client)->SaveState(ctx, STATE_STORE_NAME, "order_1", order)) {
    Panic(err, deferred);
  }
  if (auto err = (*client)->SaveState(ctx, STATE_STORE_NAME, "order_2", order)) {
    Panic(err, deferred);
  }
  auto result = (*client)->GetState(ctx, STATE_STORE_NAME, "order_2");
  if (!result) Panic(result.error(), deferred);

  zorv::Logger& log = zorv::DefaultLogger();
  log.Print("Result after get: ");
  log.Print(zorv::demo::PrintedForm(*result));

  if (auto err = (*client)->DeleteState(ctx, STATE_STORE_NAME, "order_1")) Panic(err, deferred);

  log.Print("Order requested: " + order);
  log.Print("Result: ");
  log.Print(zorv::demo::PrintedForm(*result));
}

}  // namespace

int main() {
  const zorv::CallContext ctx = zorv::CallContext::Background();
  zorv::demo::Deferred deferred;
  for (int pass = 0; pass < kPasses; ++pass) RunPass(ctx, deferred);
  return 0;
}
