// The executable defines memcpy, memmove and their checked forms
// (__memcpy_chk, __memmove_chk, which the distribution's fortified libraries
// call). A definition in the executable takes the place of libc's for every
// shared library too, so the copies made by libstdc++, protobuf and gRPC pass
// through here. A copy done by an inlined loop, or inside libc itself (e.g. by
// realloc), is not seen; the benchmark checks at start that a plain
// std::string copy counts once.
//
// The copies are forwarded to libc's mempcpy and bcopy, which are not
// replaced here, through volatile pointers, so that the compiler cannot turn
// them back into a call of memcpy or memmove (this file is also built with
// -fno-builtin).

#include "bench/copy_counter.h"

#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> armed{false};
std::atomic<std::size_t> copied{0};

void* (*volatile const libcMempcpy)(void*, const void*, std::size_t) = &mempcpy;
void (*volatile const libcBcopy)(const void*, void*, std::size_t) = &bcopy;

void Count(std::size_t n) {
  if (armed.load(std::memory_order_relaxed)) copied.fetch_add(n, std::memory_order_relaxed);
}

void* Copy(void* dest, const void* src, std::size_t n) {
  Count(n);
  libcMempcpy(dest, src, n);
  return dest;
}

void* Move(void* dest, const void* src, std::size_t n) {
  Count(n);
  libcBcopy(src, dest, n);
  return dest;
}

}  // namespace

extern "C" {

void* memcpy(void* dest, const void* src, std::size_t n) noexcept { return Copy(dest, src, n); }

void* memmove(void* dest, const void* src, std::size_t n) noexcept { return Move(dest, src, n); }

void* __memcpy_chk(void* dest, const void* src, std::size_t n, std::size_t destlen) noexcept {
  if (n > destlen) std::abort();
  return Copy(dest, src, n);
}

void* __memmove_chk(void* dest, const void* src, std::size_t n, std::size_t destlen) noexcept {
  if (n > destlen) std::abort();
  return Move(dest, src, n);
}

}  // extern "C"

namespace zorv::bench {

void ArmCopyCounter() {
  copied.store(0);
  armed.store(true);
}

std::size_t DisarmCopyCounter() {
  armed.store(false);
  return copied.load();
}

}  // namespace zorv::bench
