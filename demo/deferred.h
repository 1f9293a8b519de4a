#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace zorv::demo {

// Actions deferred to the end of a scope, run last registered first, once.
class Deferred {
 public:
  Deferred() = default;
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;
  ~Deferred() { RunAll(); }

  void Add(std::function<void()> action) { actions_.push_back(std::move(action)); }

  // Runs the pending actions now, last first; later calls find none.
  void RunAll() {
    while (!actions_.empty()) {
      std::function<void()> action = std::move(actions_.back());
      actions_.pop_back();
      action();
    }
  }

 private:
  std::vector<std::function<void()>> actions_;
};

}  // namespace zorv::demo
