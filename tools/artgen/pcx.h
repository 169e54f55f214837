#pragma once
// Writing 320 x 200 pictures as PCX version 5 files (8 bits, one plane,
// run-length encoded, 256-colour palette after a marker byte 12).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace artgen {

using u8 = std::uint8_t;

// The run-length code of one picture, padded to exactly `data_bytes` bytes
// with encodings that every PCX reader accepts: long runs are split into
// shorter ones and, for an odd remainder, a single pixel is stored as a run
// of one. Runs never cross a line. Throws if the picture does not fit.
std::vector<u8> encode_pixels(const std::vector<u8>& pixels, int width, int height, std::size_t data_bytes);

// The smallest run-length code of the picture, in bytes.
std::size_t minimal_encoded_size(const std::vector<u8>& pixels, int width, int height);

// The whole file: header, `code`, marker and the palette (768 bytes of
// 8-bit components).
std::vector<u8> pcx_file(const std::vector<u8>& code, const std::vector<u8>& palette8, int width, int height);

}  // namespace artgen
