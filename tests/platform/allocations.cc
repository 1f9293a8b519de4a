#include "tests/platform/allocations.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> count = 0;
// When positive, the allocation that brings it to 0 fails.
std::atomic<long> until_failure = 0;
thread_local std::size_t failing_size = std::numeric_limits<std::size_t>::max();

[[maybe_unused]] bool ShouldFail(std::size_t size) {
  if (size >= failing_size) return true;
  return until_failure.load(std::memory_order_relaxed) > 0 &&
         until_failure.fetch_sub(1, std::memory_order_relaxed) == 1;
}

}  // namespace

namespace allocations {

std::size_t Count() { return count.load(); }
void FailAfter(long n) { until_failure = n; }
void FailFromSizeOnThisThread(std::size_t size) { failing_size = size; }
void StopFailingOnThisThread() { failing_size = std::numeric_limits<std::size_t>::max(); }

}  // namespace allocations

#ifdef ZORV_FAILING_NEW

void* operator new(std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  if (ShouldFail(size)) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The rest of the family that frees with free(), so that every allocation
// and its release pair up.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  count.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept { std::free(memory); }

#endif
