// Internal to the zorv library, not part of its API: it may change in any release.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv::proto {

// Largest payload of one stored deflate block.
inline constexpr std::size_t kStoredBlockSize = 65535;

// One gzip member holding `data` uncompressed in stored deflate blocks: a fixed
// 10-byte header (no name, time 0, unknown system), blocks of kStoredBlockSize
// bytes ending with the first shorter one (possibly empty), then the CRC-32 and
// the length of `data`, both little-endian. Any gzip reader restores `data`.
std::string StoredGzip(std::string_view data);

}  // namespace zorv::proto
