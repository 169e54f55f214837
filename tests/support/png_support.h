#pragma once
// Reading back the PNG files the frontends write (screenshots, recorder
// frames), with libpng: the picture as stored, palette indices with their
// palette or RGB, and expanded to 0xRRGGBB pixels.
#include <png.h>

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "display/types.h"

namespace ag::testing {

struct DecodedPng {
  bool ok = false;  // an 8-bit palette picture with 256 entries, or 8-bit RGB
  int width = 0, height = 0;
  int colour_type = -1;
  std::vector<u8> indices;          // palette pictures
  std::array<u32, 256> palette{};   // palette pictures
  std::vector<u32> rgb;             // every picture, expanded
  u32 at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// libpng reports errors by longjmp: nothing with a destructor lives here.
inline bool read_png_rows(std::FILE* f, png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

// Reads a PNG from `f` (closed here).
inline DecodedPng read_png_stream(std::FILE* f) {
  DecodedPng out;
  if (!f) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png && info && read_png_rows(f, png, info) && png_get_bit_depth(png, info) == 8) {
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.colour_type = png_get_color_type(png, info);
    png_bytepp rows = png_get_rows(png, info);
    const std::size_t w = static_cast<std::size_t>(out.width);
    out.rgb.resize(w * static_cast<std::size_t>(out.height));
    if (out.colour_type == PNG_COLOR_TYPE_PALETTE) {
      png_colorp plte = nullptr;
      int count = 0;
      png_get_PLTE(png, info, &plte, &count);
      for (int i = 0; i < count && i < 256; ++i)
        out.palette[static_cast<std::size_t>(i)] = (u32{plte[i].red} << 16) | (u32{plte[i].green} << 8) | plte[i].blue;
      out.indices.resize(out.rgb.size());
      for (std::size_t y = 0; y < static_cast<std::size_t>(out.height); ++y)
        for (std::size_t x = 0; x < w; ++x) {
          out.indices[y * w + x] = rows[y][x];
          out.rgb[y * w + x] = out.palette[rows[y][x]];
        }
      out.ok = count == 256;
    } else if (out.colour_type == PNG_COLOR_TYPE_RGB) {
      for (std::size_t y = 0; y < static_cast<std::size_t>(out.height); ++y)
        for (std::size_t x = 0; x < w; ++x)
          out.rgb[y * w + x] = (u32{rows[y][3 * x]} << 16) | (u32{rows[y][3 * x + 1]} << 8) | rows[y][3 * x + 2];
      out.ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out;
}

inline DecodedPng read_png(const std::string& path) { return read_png_stream(std::fopen(path.c_str(), "rb")); }

// A PNG made in memory.
inline DecodedPng decode_png(std::span<const u8> bytes) {
  if (bytes.empty()) return {};
  return read_png_stream(fmemopen(const_cast<u8*>(bytes.data()), bytes.size(), "rb"));
}

}  // namespace ag::testing
