#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/registration/gunzip.h"

#include <zorv/proto/gzip_stored.h>

namespace zorv::proto {
namespace {

using ::testing::ElementsAreArray;

// Unsigned bytes let the expected values be written as 0x8b or 0xff, which a signed char could not
// hold.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Repeats after 251 bytes, which does not divide 65535, so the second block starts 24 steps into
// the pattern and a swapped or repeated block shows up.
std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 31 + 7) % 251);
  return data;
}

TEST(StoredGzipTest, EmptyInputIsHeaderEmptyLastBlockAndZeroTrailer) {
  EXPECT_THAT(Bytes(StoredGzip("")),
              ElementsAreArray<std::uint8_t>({0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0x00, 0xff, 0x01, 0x00, 0x00, 0xff, 0xff, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

// The block header reads 01 for the last block, 03 00 for the length 3, and fc ff for its bitwise
// complement.
TEST(StoredGzipTest, ThreeBytesInOneLastBlock) {
  EXPECT_THAT(Bytes(StoredGzip("abc")),
              ElementsAreArray<std::uint8_t>({0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xff, 0x01, 0x03, 0x00, 0xfc, 0xff, 0x61, 0x62, 0x63,
                                              0xc2, 0x41, 0x24, 0x35, 0x03, 0x00, 0x00, 0x00}));
}

TEST(StoredGzipTest, FullBlockIsFollowedByEmptyLastBlock) {
  const std::string data = Pattern(65535);
  const std::vector<std::uint8_t> gz = Bytes(StoredGzip(data));
  // 10 + 5 + 65535 + 5 + 8 = 65563.
  ASSERT_EQ(gz.size(), 65563u);

  const std::vector<std::uint8_t> header(gz.begin(), gz.begin() + 10);
  EXPECT_THAT(header, ElementsAreArray<std::uint8_t>(
                          {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff}));
  const std::vector<std::uint8_t> first_block(gz.begin() + 10, gz.begin() + 15);
  // The leading 00 says that more blocks follow, so a full block is not marked as the last even
  // when the input ends with it.
  EXPECT_THAT(first_block, ElementsAreArray<std::uint8_t>({0x00, 0xff, 0xff, 0x00, 0x00}));
  EXPECT_EQ(std::string(gz.begin() + 15, gz.begin() + 15 + 65535), data);
  const std::vector<std::uint8_t> last_block(gz.begin() + 65550, gz.begin() + 65555);
  EXPECT_THAT(last_block, ElementsAreArray<std::uint8_t>({0x01, 0x00, 0x00, 0xff, 0xff}));

  // Taken from zlib, so the expected checksum does not depend on the code under test.
  const auto crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  const std::vector<std::uint8_t> trailer(gz.begin() + 65555, gz.end());
  EXPECT_THAT(trailer, ElementsAreArray<std::uint8_t>(
                           {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                            static_cast<std::uint8_t>(crc >> 16),
                            static_cast<std::uint8_t>(crc >> 24), 0xff, 0xff, 0x00, 0x00}));
}

TEST(StoredGzipTest, ZlibRestoresEveryBlockLayout) {
  for (const std::size_t size : {0u, 1u, 65534u, 65535u, 65536u, 131070u, 131071u, 200000u}) {
    SCOPED_TRACE(size);
    const std::string data = Pattern(size);
    const std::string gz = StoredGzip(data);
    // An exact multiple still gets its empty last block: 65534 gives 1 block, 65535 gives 2,
    // 131070 gives 3 and 200000 gives 4.
    const std::size_t blocks = size / 65535 + 1;
    EXPECT_EQ(gz.size(), 10 + blocks * 5 + size + 8);
    EXPECT_EQ(zorv::testing::Gunzip(gz), data);
  }
}

}  // namespace
}  // namespace zorv::proto
