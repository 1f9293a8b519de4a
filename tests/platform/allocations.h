#pragma once

// The test binary's own operator new, which counts allocations and fails
// them on demand, in the binaries that compile allocations.cc with
// ZORV_FAILING_NEW defined; without it nothing is counted or failed.

#include <cstddef>

namespace allocations {

// The allocations made through operator new so far, on every thread.
std::size_t Count();

// Makes the `n`-th allocation from now, on any thread, fail with
// std::bad_alloc; 0 fails none.
void FailAfter(long n);

// While on, allocations of `size` bytes or more on the calling thread fail.
void FailFromSizeOnThisThread(std::size_t size);
void StopFailingOnThisThread();

}  // namespace allocations
