#pragma once

#include <cstddef>

namespace zorv::bench {

// Counts the bytes that memcpy and memmove copy anywhere in the process, on
// every thread, while armed. One window at a time.
void ArmCopyCounter();
// Ends the window and gives the bytes copied in it.
std::size_t DisarmCopyCounter();

}  // namespace zorv::bench
