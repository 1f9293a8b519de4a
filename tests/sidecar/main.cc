// zorv-test-sidecar <port>: serves the test sidecar on 127.0.0.1:<port> (0
// picks a free port) until SIGINT, SIGTERM or a Shutdown call.

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

#include "tests/sidecar/test_sidecar.h"

namespace {

constexpr int kMaxPort = 65535;

std::optional<int> ParsePort(std::string_view text) {
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > kMaxPort) {
    return std::nullopt;
  }
  return port;
}

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<int> port = argc == 2 ? ParsePort(argv[1]) : std::nullopt;
  if (!port) {
    std::cerr << "usage: zorv-test-sidecar <port>\n";
    return 2;
  }

  // Block the stop signals before any thread starts, so that every thread
  // inherits the mask and only the waiter below receives them.
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  zorv::testing::TestSidecar sidecar;
  if (zorv::Error err = sidecar.Start(*port)) {
    std::cerr << err.text() << "\n";
    return 1;
  }
  std::cout << "test sidecar listening on " << sidecar.address() << std::endl;

  std::thread signal_waiter([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    sidecar.Stop();
  });
  sidecar.Wait();
  // After a Shutdown call the waiter still waits: wake it.
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  return 0;
}
