#pragma once
// CRC-32 and Adler-32 exactly as zlib computes them (see zlib/zlib.h).
#include <cstddef>
#include <cstdint>

namespace ag {

std::uint32_t web_crc32(std::uint32_t crc, const unsigned char* buf, std::size_t len);
std::uint32_t web_adler32(std::uint32_t adler, const unsigned char* buf, std::size_t len);

}  // namespace ag
