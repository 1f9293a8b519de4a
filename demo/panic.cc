#include "demo/panic.h"

#include <execinfo.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace zorv::demo {

namespace {

constexpr int kMaxFrames = 64;
constexpr int kExitStatus = 2;

}  // namespace

void Panic(const Error& err, Deferred& deferred) {
  // The trace shows where the failure was detected, not the deferred actions.
  std::array<void*, kMaxFrames> frames{};
  const int depth = ::backtrace(frames.data(), kMaxFrames);

  deferred.RunAll();

  std::cout.flush();
  std::cerr.flush();
  const std::string report = "panic: " + err.text() + "\n\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  ::backtrace_symbols_fd(frames.data(), depth, STDERR_FILENO);
  // Nothing else runs: no static destructors while the channel's threads live.
  std::_Exit(kExitStatus);
}

}  // namespace zorv::demo
