#pragma once
// Pictures of the show on a private X server, for the window's and the
// screensaver's tests: screenshots read back, the scan-line pictures the
// core makes, and whether a screenshot shows one of them at its place.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "driver/show.h"
#include "picture/layout.h"
#include "support/png_support.h"

namespace ag::testing {

struct Image {
  int w = 0, h = 0;
  std::vector<u32> px;  // 0xRRGGBB
  u32 at(int x, int y) const { return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]; }
};

inline std::optional<Image> read_ppm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return std::nullopt;
  std::vector<unsigned char> raw(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  if (!in) return std::nullopt;
  Image img{w, h, {}};
  for (std::size_t i = 0; i < raw.size(); i += 3)
    img.px.push_back(static_cast<u32>(raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2]));
  return img;
}

inline std::optional<Image> read_png_image(const std::string& path) {
  DecodedPng png = read_png(path);
  if (!png.ok) return std::nullopt;
  return Image{png.width, png.height, std::move(png.rgb)};
}

using ScanLines = std::vector<u32>;  // 320 x 400, as render_scanlines makes it

inline ScanLines scan_lines_of(const Display& d) {
  ScanLines s(kScanlinePixels);
  render_scanlines(d, std::span<u32, kScanlinePixels>(s.data(), s.size()));
  return s;
}

// The first `presents` pictures of the show at `fps`, as the core makes them.
inline std::vector<ScanLines> first_pictures(unsigned fps, int presents) {
  struct Capture : Host {
    std::vector<ScanLines> pictures;
    int left;
    explicit Capture(int n) : left(n) {}
    void shown(const Display& d, DisplayObserver::Change c) override {
      if (c != DisplayObserver::Change::Present) return;
      pictures.push_back(scan_lines_of(d));
      if (--left == 0) throw Interrupted{0};
    }
  } capture(presents);
  Show show(capture);
  show.display().set_present_hold(present_hold_cycles(fps));
  try {
    show.run();
  } catch (const Interrupted&) {
  }
  return capture.pictures;
}

// Does the picture at `r` of `shot` show `lines`? Each scan-line pixel is
// checked at the centre of the block it covers, so that the scaler's
// rounding at block edges does not matter, while a picture one pixel off,
// or at another size or place, fails. Outside `r` all must be black.
inline ::testing::AssertionResult shows(const Image& shot, const PictureRect& r, const ScanLines& lines,
                                        int step = 3) {
  if (shot.w < r.x + r.w || shot.h < r.y + r.h)
    return ::testing::AssertionFailure() << "screenshot " << shot.w << "x" << shot.h << " too small";
  int bad = 0;
  std::ostringstream first;
  for (int line = 0; line < kScanLines; line += step)
    for (int sx = 0; sx < kWidth; sx += step) {
      const int x = r.x + (2 * sx + 1) * r.w / (2 * kWidth);
      const int y = r.y + (2 * line + 1) * r.h / (2 * kScanLines);
      const u32 want = lines[static_cast<std::size_t>(line) * kWidth + static_cast<std::size_t>(sx)];
      if (shot.at(x, y) != want && bad++ == 0)
        first << "scan line " << line << " x " << sx << " at (" << x << "," << y << "): " << std::hex << shot.at(x, y)
              << " != " << want;
    }
  for (int y = 0; y < shot.h; y += 7)
    for (int x = 0; x < shot.w; x += 7) {
      const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      if (!inside && shot.at(x, y) != 0 && bad++ == 0)
        first << "bar pixel (" << x << "," << y << ") is " << std::hex << shot.at(x, y);
    }
  if (bad) return ::testing::AssertionFailure() << bad << " pixels differ; first: " << first.str();
  return ::testing::AssertionSuccess();
}

}  // namespace ag::testing
