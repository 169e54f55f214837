/*
 * Encodes screenshots as PNG in memory and stores them under names not yet in use. The two encode
 * functions check the size, pack the pixels and share encode, which collects libpng's output in a
 * vector. save_screenshot_pair takes two finished encodings and puts them on disk through
 * write_new_file, trying numbered names until both of a pair are free. Encoding is complete before
 * a file is touched, so an encoding error leaves nothing on disk.
 */
#include "frontends/png_writer.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace ag {

namespace {

// Serves as both the I/O pointer and the error pointer of libpng. `out` is borrowed from encode.
struct Sink {
  std::vector<u8>* out;
  char message[200];
};

extern "C" void png_sink_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + size);
}

// The bytes go to a vector, so there is nothing to flush.
extern "C" void png_sink_flush(png_structp) {}

// Must not return to libpng: it saves the text and jumps to the setjmp in encode_rows.
extern "C" void png_sink_error(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", msg);
  png_longjmp(png, 1);
}

extern "C" void png_sink_warning(png_structp, png_const_charp) {}

// Everything that can long-jump is in here; its caller owns the buffers, so
// no C++ object with a destructor lives in this frame across setjmp.
bool encode_rows(Sink& sink, int w, int h, int color_type, const png_color* palette, png_bytepp rows) {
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
  // A libpng error resumes here with a non-zero result. png and info are set before setjmp and not
  // changed until the final destroy, so their values are still valid for the clean-up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, png_sink_write, png_sink_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, color_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// `packed` must stay alive and unmoved during the call, because the row pointers refer into it. On
// failure the partly filled output is dropped and an empty vector returned.
std::vector<u8> encode(int w, int h, int color_type, const png_color* palette, std::vector<u8>& packed,
                       std::size_t row_bytes, std::string& error) {
  std::vector<u8> out;
  std::vector<png_bytep> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) rows[static_cast<std::size_t>(y)] = packed.data() + static_cast<std::size_t>(y) * row_bytes;
  Sink sink{&out, {}};
  if (!encode_rows(sink, w, h, color_type, palette, rows.data())) {
    error = std::string("cannot encode PNG: ") + sink.message;
    return {};
  }
  return out;
}

// The signs are tested before the casts, which would turn a negative size into a huge one. A 320 x
// 200 image with one item per pixel needs at least 64000 items; extra ones are accepted and
// ignored.
bool bad_size(int w, int h, std::size_t have, std::size_t per_pixel_items, std::string& error) {
  if (w <= 0 || h <= 0 || have < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * per_pixel_items) {
    error = "cannot encode PNG: bad image size";
    return true;
  }
  return false;
}

}  // namespace

std::vector<u8> encode_png_rgb(int w, int h, std::span<const u32> pixels, std::string& error) {
  if (bad_size(w, h, pixels.size(), 1, error)) return {};
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<u8> packed(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    packed[3 * i] = static_cast<u8>(pixels[i] >> 16);
    packed[3 * i + 1] = static_cast<u8>(pixels[i] >> 8);
    packed[3 * i + 2] = static_cast<u8>(pixels[i]);
  }
  return encode(w, h, PNG_COLOR_TYPE_RGB, nullptr, packed, static_cast<std::size_t>(w) * 3, error);
}

std::vector<u8> encode_png_indexed(int w, int h, std::span<const u8> indices, std::span<const u32, 256> palette,
                                   std::string& error) {
  if (bad_size(w, h, indices.size(), 1, error)) return {};
  std::vector<u8> packed(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(w) * h);
  png_color plte[256];
  for (std::size_t i = 0; i < 256; ++i)
    plte[i] = {static_cast<png_byte>(palette[i] >> 16), static_cast<png_byte>(palette[i] >> 8),
               static_cast<png_byte>(palette[i])};
  return encode(w, h, PNG_COLOR_TYPE_PALETTE, plte, packed, static_cast<std::size_t>(w), error);
}

// The data goes to a temporary file that is closed before it gets its final name, so `path` never
// shows partial content. Empty data gives an empty file. When the name is taken, both `exists` and
// `error` are set.
bool write_new_file(const std::string& path, std::span<const u8> data, bool& exists, std::string& error) {
  exists = false;
  std::string temp = path + ".XXXXXX.part";
  // Replaces the six X in place; 5 is the length of ".part". The file sits beside its target
  // because a hard link cannot cross file systems.
  int fd = mkstemps(temp.data(), 5);
  if (fd < 0) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  // mkstemps makes the file private; give it the mode a new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from `done`. An interrupted call is
  // repeated, and a result of zero is reported as no space.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot write '" + path + "': " + std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so this is checked before the file is
  // linked.
  if (::close(fd) != 0) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  // link() fails rather than replace a file that is already there.
  bool ok = ::link(temp.c_str(), path.c_str()) == 0;
  // Saved at once, because the unlink below can change errno. That unlink runs in both cases:
  // after a successful link only the final name remains.
  int link_errno = errno;
  ::unlink(temp.c_str());
  if (!ok) {
    exists = link_errno == EEXIST;
    error = "cannot write '" + path + "': " + std::strerror(link_errno);
  }
  return ok;
}

std::optional<ScreenshotPaths> save_screenshot_pair(const std::string& dir, std::time_t when,
                                                    std::span<const u8> picture_png, std::span<const u8> raw_png,
                                                    std::string& error) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // An empty `dir` means the current directory; "shots" and "shots/" both give "shots/afterglow-".
  std::string prefix = dir.empty() ? std::string() : (dir.back() == '/' ? dir : dir + "/");
  prefix += "afterglow-";
  prefix += stamp;
  // The first try has no number, the second ends in "-2", the last in "-1000".
  for (int n = 1; n <= 1000; ++n) {
    const std::string base = n == 1 ? prefix : prefix + "-" + std::to_string(n);
    ScreenshotPaths paths{base + ".png", base + "-raw.png"};
    // A cheap early test for both names. Another process can still take one afterwards; the link
    // in write_new_file then fails with `exists` set and the next number is tried.
    if (::access(paths.picture.c_str(), F_OK) == 0 || ::access(paths.raw.c_str(), F_OK) == 0) continue;
    bool exists = false;
    if (!write_new_file(paths.picture, picture_png, exists, error)) {
      if (exists) continue;
      return std::nullopt;
    }
    // If the second file cannot be written, the first is removed again, so a pair is never left
    // half done.
    if (!write_new_file(paths.raw, raw_png, exists, error)) {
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
