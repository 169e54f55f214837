/*
 * Turns palette indices into an RGB PNG through libpng, one row at a time, reusing a single row
 * buffer. Failures to open the file or inside libpng reach the caller as exceptions.
 */
#include "png_out.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace artgen {

void write_png(const std::string& path, const std::vector<std::uint8_t>& pixels, int width, int height,
               const std::vector<std::uint8_t>& palette6) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) throw std::runtime_error("libpng: out of memory");
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  // With no error handlers given, libpng reports a failure by jumping back here. The row buffer is
  // built before this point, so the throw still frees it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng: cannot write " + path);
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = pixels[static_cast<std::size_t>(y) * width + x];
      for (int c = 0; c < 3; ++c) {
        const int p = palette6[3 * v + c] & 63;  // what the display shows
        // Repeating the top two bits fills the low ones: 0 stays 0, 32 becomes 130 and 63 becomes
        // 255.
        row[3 * x + c] = static_cast<png_byte>((p << 2) | (p >> 4));
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

}  // namespace artgen
