/*
 * Turns 32-bit pixels or palette indices into PNG bytes through libpng, and stores finished
 * screenshots as pairs under a shared time-stamped name. The encoding functions first fill a Rows,
 * a borrowed view of packed rows, and then pass it to encode, which collects the bytes in a
 * vector, or to write, which streams them into a file. Both end in encode_rows, where a libpng
 * error jumps back to a setjmp and leaves its text in the Sink. A refused size travels as a Rows
 * without data, so the last step is the one that reports it. The screenshot pair takes bytes
 * already encoded and does no libpng work.
 */
#include "picture/png_writer.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "picture/atomic_file.h"

namespace ag {

namespace {

// A picture as libpng takes it: `height` rows of `row_bytes` bytes, RGB
// triples or palette indices. No `data`: the size was refused.
struct Rows {
  int width = 0, height = 0;
  int colour_type = PNG_COLOR_TYPE_RGB;
  const u8* data = nullptr;
  std::size_t row_bytes = 0;
  png_color palette[256] = {};
};

// Where the encoded bytes go: appended to `memory`, or written to `file`.
struct Sink {
  // One of memory and file is set by the caller; encode_rows looks at file first and uses memory
  // only when file is null.
  std::vector<u8>* memory = nullptr;
  std::FILE* file = nullptr;
  PngCompression compression = PngCompression::Small;
  // A fixed array, so the error handler can fill it without allocating; longer texts are cut at
  // 199 characters.
  char message[200] = "";
};

extern "C" void png_sink_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  sink->memory->insert(sink->memory->end(), data, data + size);
}

// The vector holds no buffered bytes, so there is nothing to flush.
extern "C" void png_sink_flush(png_structp) {}

// libpng requires that an error handler does not return, so this one saves the text and jumps to
// the setjmp in encode_rows.
extern "C" void png_sink_error(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", msg);
  png_longjmp(png, 1);
}

extern "C" void png_sink_warning(png_structp, png_const_charp) {}

// Everything that can long-jump is in here; its callers own the buffers, so
// no C++ object with a destructor lives in this frame across setjmp.
bool encode_rows(Sink& sink, const Rows& r) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_sink_error, png_sink_warning);
  if (!png) {
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  // setjmp gives 0 on the first pass and 1 when png_sink_error jumps back, with the message
  // already filled in. It has to come before the calls below, whose errors land here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (sink.file)
    png_init_io(png, sink.file);
  else
    png_set_write_fn(png, &sink, png_sink_write, png_sink_flush);
  if (sink.compression == PngCompression::Fast) png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height), 8, r.colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A palette image needs its PLTE chunk, and it must be set before png_write_info writes the
  // header chunks.
  if (r.colour_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, r.palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < r.height; ++y) png_write_row(png, r.data + static_cast<std::size_t>(y) * r.row_bytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool good_size(int w, int h, std::size_t have) {
  // The signs are tested first because a negative int cast to size_t would become huge. More
  // pixels than needed are accepted and the rest ignored: 320 x 200 needs 64000.
  return w > 0 && h > 0 && have >= static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

// RGB rows packed into `bytes`, which must outlive `r`.
void rgb_rows(int w, int h, std::span<const u32> pixels, std::vector<u8>& bytes, Rows& r) {
  if (!good_size(w, h, pixels.size())) return;
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  bytes.resize(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    // 0x12AB34 becomes the bytes 12, AB, 34; the top eight bits of the pixel are dropped.
    bytes[3 * i] = static_cast<u8>(pixels[i] >> 16);
    bytes[3 * i + 1] = static_cast<u8>(pixels[i] >> 8);
    bytes[3 * i + 2] = static_cast<u8>(pixels[i]);
  }
  r = {w, h, PNG_COLOR_TYPE_RGB, bytes.data(), static_cast<std::size_t>(w) * 3};
}

// Palette rows straight from `indices`, which must outlive `r`.
void indexed_rows(int w, int h, std::span<const u8> indices, std::span<const u32, 256> palette, Rows& r) {
  if (!good_size(w, h, indices.size())) return;
  // This assignment also zeroes the palette, so the colours must be filled in after it.
  r = {w, h, PNG_COLOR_TYPE_PALETTE, indices.data(), static_cast<std::size_t>(w)};
  for (std::size_t i = 0; i < 256; ++i)
    r.palette[i] = {static_cast<png_byte>(palette[i] >> 16), static_cast<png_byte>(palette[i] >> 8),
                    static_cast<png_byte>(palette[i])};
}

std::vector<u8> encode(const Rows& r, PngCompression compression, std::string& error) {
  if (!r.data) {
    error = "cannot encode PNG: bad image size";
    return {};
  }
  std::vector<u8> out;
  Sink sink;
  sink.memory = &out;
  sink.compression = compression;
  if (!encode_rows(sink, r)) {
    error = std::string("cannot encode PNG: ") + sink.message;
    return {};
  }
  return out;
}

bool write(const std::string& path, const Rows& r, PngCompression compression, std::string& error) {
  // Tested before fopen, whose "wb" would empty an existing file.
  if (!r.data) {
    error = "cannot write '" + path + "': bad image size";
    return false;
  }
  Sink sink;
  sink.compression = compression;
  sink.file = std::fopen(path.c_str(), "wb");
  if (!sink.file) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  bool ok = encode_rows(sink, r);
  // Flushing forces out what stdio still buffers, so a full disk shows up here while errno still
  // tells why.
  if (ok && (std::fflush(sink.file) != 0 || std::ferror(sink.file))) {
    ok = false;
    std::snprintf(sink.message, sizeof sink.message, "%s", std::strerror(errno));
  }
  // The file is closed even after a failure, but a close error is reported only if nothing failed
  // earlier, which keeps the first message.
  if (std::fclose(sink.file) != 0 && ok) {
    ok = false;
    std::snprintf(sink.message, sizeof sink.message, "%s", std::strerror(errno));
  }
  if (!ok) {
    error = "cannot write '" + path + "': " + sink.message;
    std::remove(path.c_str());
  }
  return ok;
}

}  // namespace

std::vector<u8> encode_png_rgb(int w, int h, std::span<const u32> pixels, std::string& error,
                               PngCompression compression) {
  std::vector<u8> bytes;
  Rows r;
  rgb_rows(w, h, pixels, bytes, r);
  return encode(r, compression, error);
}

std::vector<u8> encode_png_indexed(int w, int h, std::span<const u8> indices, std::span<const u32, 256> palette,
                                   std::string& error, PngCompression compression) {
  Rows r;
  indexed_rows(w, h, indices, palette, r);
  return encode(r, compression, error);
}

bool write_png_rgb(const std::string& path, int w, int h, std::span<const u32> pixels, std::string& error,
                   PngCompression compression) {
  std::vector<u8> bytes;
  Rows r;
  rgb_rows(w, h, pixels, bytes, r);
  return write(path, r, compression, error);
}

bool write_png_indexed(const std::string& path, int w, int h, std::span<const u8> indices,
                       std::span<const u32, 256> palette, std::string& error, PngCompression compression) {
  Rows r;
  indexed_rows(w, h, indices, palette, r);
  return write(path, r, compression, error);
}

std::optional<ScreenshotPaths> save_screenshot_pair(const std::string& dir, std::time_t when,
                                                    std::span<const u8> picture_png, std::span<const u8> raw_png,
                                                    std::string& error) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // "shots" and "shots/" both give "shots/"; an empty dir gives names relative to the current
  // directory.
  std::string prefix = dir.empty() ? std::string() : (dir.back() == '/' ? dir : dir + "/");
  prefix += "afterglow-";
  prefix += stamp;
  for (int n = 1; n <= 1000; ++n) {
    const std::string base = n == 1 ? prefix : prefix + "-" + std::to_string(n);
    ScreenshotPaths paths{base + ".png", base + "-raw.png"};
    // Either name being taken skips the number for both, so the pair always shares one. For n = 2
    // the names end in "-2.png" and "-2-raw.png".
    if (::access(paths.picture.c_str(), F_OK) == 0 || ::access(paths.raw.c_str(), F_OK) == 0) continue;
    bool exists = false;
    if (!write_new_file(paths.picture, picture_png.data(), picture_png.size(), exists, error)) {
      // A name taken since the check above only moves on to the next number; another failure ends
      // the search with its error.
      if (exists) continue;
      return std::nullopt;
    }
    // When the second file fails, the first is removed before retrying or giving up, so no picture
    // stays without its raw partner.
    if (!write_new_file(paths.raw, raw_png.data(), raw_png.size(), exists, error)) {
      ::unlink(paths.picture.c_str());
      if (exists) continue;
      return std::nullopt;
    }
    return paths;
  }
  error = "cannot write a screenshot: every name from '" + prefix + ".png' on is taken";
  return std::nullopt;
}

}  // namespace ag
