/*
 * Builds a PNG in memory from palette indices: the signature, then IHDR, PLTE, IDAT and IEND, each
 * written by chunk with its length and checksum. IDAT holds a zlib stream put together here by
 * hand.
 */
#include "web/raw_png.h"

#include <string_view>

#include "display/page.h"
#include "web/checksums.h"

namespace ag {

namespace {

void put32(std::vector<u8>& out, u32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(v >> shift));
}

void chunk(std::vector<u8>& out, std::string_view type, const std::vector<u8>& data) {
  put32(out, static_cast<u32>(data.size()));
  // The CRC covers the type and the data but not the length, so its start is taken after the
  // length is written.
  const std::size_t from = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put32(out, web_crc32(0, out.data() + from, out.size() - from));
}

}  // namespace

std::vector<u8> indexed_png(std::span<const u8, 64000> pixels, const std::array<u32, 256>& palette) {
  std::vector<u8> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<u8> header;
  put32(header, kWidth);
  put32(header, kHeight);
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, indexed, no interlace
  chunk(out, "IHDR", header);
  std::vector<u8> plte;
  for (u32 c : palette) plte.insert(plte.end(), {static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), static_cast<u8>(c)});
  chunk(out, "PLTE", plte);

  // Each row: filter type 0, then its indices.
  std::vector<u8> raw;
  raw.reserve(static_cast<std::size_t>(kHeight) * (kWidth + 1));
  for (int y = 0; y < kHeight; ++y) {
    raw.push_back(0);
    const auto row = pixels.subspan(static_cast<std::size_t>(y) * kWidth, kWidth);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  std::vector<u8> z = {0x78, 0x01};  // deflate, 32 KB window, no preset dictionary
  // A stored block's length has 16 bits. The 200 * 321 = 64200 bytes here fit in one block, which
  // is then also the last.
  constexpr std::size_t kBlock = 65535;
  for (std::size_t at = 0; at < raw.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);  // BFINAL on the last, BTYPE 00 (stored)
    // Length and complement go low byte first, unlike put32: 64200 is 0xFAC8, giving C8 FA 37 05.
    z.insert(z.end(), {static_cast<u8>(n), static_cast<u8>(n >> 8), static_cast<u8>(~n), static_cast<u8>(~n >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  // Adler-32 is taken over the raw rows, not the blocks around them.
  put32(z, web_adler32(1, raw.data(), raw.size()));
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace ag
