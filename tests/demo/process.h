#pragma once

#include <map>
#include <optional>
#include <string>

namespace demotest {

// What a finished child process left behind.
struct ProcessResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs `path` without arguments in this process's environment, where each
// entry of `env` sets a variable (a value) or removes it (nullopt), and waits
// for it to end.
ProcessResult RunProcess(const std::string& path,
                         const std::map<std::string, std::optional<std::string>>& env);

}  // namespace demotest
