#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace apitest {

// The bytes written as hex pairs separated by blanks: "0a 01 ff".
inline std::string Bytes(std::string_view hex) {
  std::string bytes;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    int high = digit(hex[i]);
    int low = i + 1 < hex.size() ? digit(hex[i + 1]) : -1;
    if (high < 0 || low < 0) {
      ADD_FAILURE() << "bad hex at offset " << i << " in \"" << hex << "\"";
      return bytes;
    }
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

// The bytes as lower-case hex pairs separated by blanks.
inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

// Both byte strings in hex, one above the other, and where they part.
inline std::string HexDiff(std::string_view expected, std::string_view actual) {
  auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  auto at = static_cast<std::size_t>(mismatch.first - expected.begin());
  std::string diff = "expected (" + std::to_string(expected.size()) + " bytes): " + Hex(expected) +
                     "\n  actual (" + std::to_string(actual.size()) + " bytes): " + Hex(actual) +
                     "\n";
  if (expected != actual) {
    diff += "first difference at byte " + std::to_string(at) + "\n";
  }
  return diff;
}

}  // namespace apitest
