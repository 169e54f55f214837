/*
 * Encodes frames as PNG straight into a file through libpng. Both public functions prepare row
 * pointers and pass them to write, which owns the file and the libpng structures and calls encode
 * for the part that can long-jump. A failure at any stage ends as a message in Writer, which write
 * turns into the caller's error line after removing the partial file.
 */
#include "frontends/png_frames.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ag::png_frames {

namespace {

// State shared with the libpng callbacks. It lives in write's frame, outside the one that setjmp
// returns to, so the message survives the jump.
struct Writer {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[200] = "";
};

// libpng requires an error handler not to return. The text is copied first, then control jumps
// back to the setjmp in encode, which returns false.
extern "C" void on_png_error(png_structp png, png_const_charp text) {
  auto* w = static_cast<Writer*>(png_get_error_ptr(png));
  std::snprintf(w->message, sizeof w->message, "%s", text);
  png_longjmp(png, 1);
}

extern "C" void on_png_warning(png_structp, png_const_charp) {}

// Writes the rows; libpng reports errors by longjmp, so nothing with a
// destructor lives in this frame.
bool encode(Writer& w, int width, int height, int colour_type, const png_color* palette, png_bytepp rows) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, w.file);
  // Frames are written by the thousand: favour speed over the last byte.
  png_set_compression_level(w.png, 3);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes the header chunks; true-colour
  // callers pass null.
  if (palette) png_set_PLTE(w.png, w.info, palette, 256);
  png_write_info(w.png, w.info);
  png_write_image(w.png, rows);
  png_write_end(w.png, w.info);
  return true;
}

// Opening with "wb" truncates an existing file at once, so after a failure neither the old content
// nor a partial picture is left.
bool write(const std::string& path, int width, int height, int colour_type, const png_color* palette,
           std::vector<png_bytep>& rows, std::string& error) {
  Writer w;
  w.file = std::fopen(path.c_str(), "wb");
  if (!w.file) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, on_png_error, on_png_warning);
  if (w.png) w.info = png_create_info_struct(w.png);
  // encode runs only when both structures exist, since its setjmp uses the buffer inside w.png.
  bool ok = w.png && w.info && encode(w, width, height, colour_type, palette, rows.data());
  if (!w.png || !w.info) std::snprintf(w.message, sizeof w.message, "out of memory");
  png_destroy_write_struct(&w.png, &w.info);
  // stdio buffers the output, so a full disk may show up only at this flush, after encode has
  // reported success.
  if (ok && (std::fflush(w.file) != 0 || std::ferror(w.file))) {
    ok = false;
    std::snprintf(w.message, sizeof w.message, "%s", std::strerror(errno));
  }
  // The file is closed on success and failure alike, but a close error counts only if nothing
  // failed before, so the first message is kept.
  if (std::fclose(w.file) != 0 && ok) {
    ok = false;
    std::snprintf(w.message, sizeof w.message, "%s", std::strerror(errno));
  }
  if (!ok) {
    error = "cannot write '" + path + "': " + w.message;
    std::remove(path.c_str());
  }
  return ok;
}

}  // namespace

// The rows point directly into `pixels`, without a copy; const is cast away only because libpng's
// row type is mutable. A colour 0xFF8000 becomes red 255, green 128, blue 0.
bool write_indexed(const std::string& path, int width, int height, const u8* pixels,
                   const std::array<u32, 256>& colours, std::string& error) {
  std::array<png_color, 256> palette{};
  for (std::size_t i = 0; i < 256; ++i)
    palette[i] = {static_cast<png_byte>(colours[i] >> 16), static_cast<png_byte>(colours[i] >> 8),
                  static_cast<png_byte>(colours[i])};
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * width);
  return write(path, width, height, PNG_COLOR_TYPE_PALETTE, palette.data(), rows, error);
}

bool write_rgb(const std::string& path, int width, int height, const u32* pixels, std::string& error) {
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<png_byte> bytes(w * static_cast<std::size_t>(height) * 3);
  for (std::size_t i = 0; i < w * static_cast<std::size_t>(height); ++i) {
    bytes[3 * i] = static_cast<png_byte>(pixels[i] >> 16);
    bytes[3 * i + 1] = static_cast<png_byte>(pixels[i] >> 8);
    bytes[3 * i + 2] = static_cast<png_byte>(pixels[i]);
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  // Each pixel takes three packed bytes, so with a width of 320 row 2 starts at byte 1920.
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = bytes.data() + y * w * 3;
  return write(path, width, height, PNG_COLOR_TYPE_RGB, nullptr, rows, error);
}

}  // namespace ag::png_frames
