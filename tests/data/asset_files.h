#pragma once
// Helpers for the asset tests: committed files, PNG pixels, shell commands.
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/assets.h"
#include "data/picture.h"
#include "display/page.h"

namespace ag::testing {

inline std::filesystem::path committed_asset(const std::string& name) {
  return std::filesystem::path(AFTERGLOW_SOURCE_DIR) / "assets" / name;
}

inline std::vector<u8> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// RGB bytes of a PNG file, with its size; empty if it cannot be read.
struct Rgb {
  int width = 0, height = 0;
  std::vector<u8> bytes;
};
inline Rgb read_png(const std::filesystem::path& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgb out;
  if (!png_image_begin_read_from_file(&image, p.string().c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.bytes = std::move(bytes);
  return out;
}

inline int run_shell(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The 64000 pixels that `decode_picture` makes of `source`, on a page that
// starts filled with a value no stored picture uses, so that pixels the
// decode leaves out show.
inline std::vector<u8> decoded(std::span<const u8> source) {
  auto page = std::make_unique<Page>();
  page->bytes().fill(0xFE);
  decode_picture(source, *page);
  return {page->data(), page->data() + kVisibleBytes};
}

inline std::span<const u8> first_stored_picture() {
  return assets::picture_store().first(assets::kSecondPictureOffset);
}
inline std::span<const u8> second_stored_picture() {
  return assets::picture_store().subspan(assets::kSecondPictureOffset);
}

}  // namespace ag::testing
