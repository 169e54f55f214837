// The page's raw screenshot and the checksums it is made with: zlib's own
// results, read back by libpng.
#include "web/raw_png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "support/png_support.h"
#include "web/checksums.h"

namespace ag {
namespace {

TEST(PageChecksums, EqualZlibsForEveryLengthAndStart) {
  std::vector<unsigned char> data(70000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
  // Adler-32 folds its sums every 5552 bytes; lengths around that and long runs.
  for (std::size_t n : {0u, 1u, 15u, 16u, 5551u, 5552u, 5553u, 65536u, 70000u}) {
    EXPECT_EQ(web_crc32(0, data.data(), n), ::crc32(0, data.data(), static_cast<uInt>(n))) << n;
    EXPECT_EQ(web_adler32(1, data.data(), n), ::adler32(1, data.data(), static_cast<uInt>(n))) << n;
    // Carried on from an earlier value, as chunk by chunk.
    EXPECT_EQ(web_crc32(0x12345678u, data.data(), n), ::crc32(0x12345678u, data.data(), static_cast<uInt>(n))) << n;
    EXPECT_EQ(web_adler32(0x00ff00ffu, data.data(), n), ::adler32(0x00ff00ffu, data.data(), static_cast<uInt>(n))) << n;
  }
}

TEST(PageScreenshot, TheRawFrameReadsBackWithItsPalette) {
  std::array<u8, 64000> pixels{};
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(i * 7 + i / 320);
  std::array<u32, 256> palette{};
  for (u32 i = 0; i < 256; ++i) palette[i] = (i << 16) | ((255 - i) << 8) | (i * 3 & 0xFF);
  const std::vector<u8> png = indexed_png(pixels, palette);
  const testing::DecodedPng got = testing::decode_png(png);
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.width, 320);
  EXPECT_EQ(got.height, 200);
  EXPECT_EQ(got.palette, palette);
  EXPECT_EQ(got.indices, std::vector<u8>(pixels.begin(), pixels.end()));
}

}  // namespace
}  // namespace ag
