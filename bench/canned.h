#pragma once

// What the bench server holds and how a request names it, shared by the
// server and the benchmark.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zorv::bench {

inline constexpr std::string_view kStoreName = "statestore";
// The sizes of the values read and written.
inline constexpr std::array<std::size_t, 4> kValueSizes{16, 1024, 64 * 1024, 1024 * 1024};
// The numbers of keys of a bulk read, and the size of each value it returns.
inline constexpr std::array<std::size_t, 2> kBulkKeyCounts{100, 1000};
inline constexpr std::size_t kBulkValueSize = 16;

// The key under which the server holds a value of `size` bytes.
inline std::string ValueKey(std::size_t size) { return "value-" + std::to_string(size); }

// The key of the `index`-th entry of a bulk read.
inline std::string BulkKey(std::size_t index) { return "key-" + std::to_string(index); }

// A value of `size` bytes.
inline std::string Value(std::size_t size) { return std::string(size, 'v'); }

}  // namespace zorv::bench
