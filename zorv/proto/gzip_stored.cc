#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include <zorv/proto/gzip_stored.h>

namespace zorv::proto {
namespace {

constexpr std::array<unsigned char, 10> kGzipHeader = {0x1f, 0x8b, 0x08, 0x00, 0x00,
                                                       0x00, 0x00, 0x00, 0x00, 0xff};
constexpr std::size_t kBlockHeaderSize = 5;
constexpr std::size_t kTrailerSize = 8;

void AppendLittleEndian16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void AppendLittleEndian32(std::string& out, std::uint32_t value) {
  AppendLittleEndian16(out, static_cast<std::uint16_t>(value & 0xffff));
  AppendLittleEndian16(out, static_cast<std::uint16_t>(value >> 16));
}

void AppendStoredBlock(std::string& out, std::string_view block, bool last) {
  const auto length = static_cast<std::uint16_t>(block.size());
  out.push_back(last ? '\x01' : '\x00');
  AppendLittleEndian16(out, length);
  AppendLittleEndian16(out, static_cast<std::uint16_t>(~length));
  out.append(block);
}

std::uint32_t Crc32(std::string_view data) {
  const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
  return static_cast<std::uint32_t>(crc32_z(crc32_z(0, Z_NULL, 0), bytes, data.size()));
}

}  // namespace

std::string StoredGzip(std::string_view data) {
  const std::size_t blocks = data.size() / kStoredBlockSize + 1;
  std::string out;
  out.reserve(kGzipHeader.size() + blocks * kBlockHeaderSize + data.size() + kTrailerSize);
  out.append(kGzipHeader.begin(), kGzipHeader.end());

  std::string_view rest = data;
  while (true) {
    const std::string_view block = rest.substr(0, std::min(rest.size(), kStoredBlockSize));
    rest.remove_prefix(block.size());
    const bool last = block.size() < kStoredBlockSize;
    AppendStoredBlock(out, block, last);
    if (last) break;
  }

  AppendLittleEndian32(out, Crc32(data));
  // The gzip length field holds the size modulo 2^32.
  AppendLittleEndian32(out, static_cast<std::uint32_t>(data.size() & 0xffffffffU));
  return out;
}

}  // namespace zorv::proto
