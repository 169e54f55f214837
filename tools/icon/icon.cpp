// Draws the program's icon from the show itself: plays the show headless up
// to a Globe frame, cuts the globe out of the 320 x 200 picture (as wide as
// it looks tall on a 4:3 screen, whose pixels are 1.2 times taller than
// wide) and scales it to each icon size by area averaging.
//
//   afterglow_icon OUT_DIR SIZE...   writes OUT_DIR/SIZE/afterglow.png
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "driver/host.h"
#include "driver/show.h"
#include "picture/png_writer.h"

namespace {

using ag::u32;
using ag::u8;

// The first Globe frame with the scanner band across the middle of the
// globe, and the square (on screen) around the globe.
constexpr unsigned kPresent = 320;
constexpr int kLeft = 28, kTop = 24, kWidth = 160, kRows = 133;

struct Captured {};

class Capture : public ag::Host {
 public:
  void shown(const ag::Display& d, ag::DisplayObserver::Change change) override {
    if (change != ag::DisplayObserver::Change::Present || ++presents_ < kPresent) return;
    palette = ag::rgb_palette(d);
    std::copy_n(d.screen().data(), pixels.size(), pixels.begin());
    throw Captured{};
  }
  std::array<u32, 256> palette{};
  std::array<u8, 320 * 200> pixels{};

 private:
  unsigned presents_ = 0;
};

// The length of [a0, a1) that lies in [b0, b1).
double overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

std::vector<u32> scaled(const Capture& c, int size) {
  std::vector<u32> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  const double sx = static_cast<double>(kWidth) / size, sy = static_cast<double>(kRows) / size;
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i) {
      const double x0 = kLeft + i * sx, x1 = x0 + sx, y0 = kTop + j * sy, y1 = y0 + sy;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int y = static_cast<int>(y0); y < y1; ++y)
        for (int x = static_cast<int>(x0); x < x1; ++x) {
          const double w = overlap(x0, x1, x, x + 1) * overlap(y0, y1, y, y + 1);
          const u32 rgb = c.palette[c.pixels[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)]];
          for (int k = 0; k < 3; ++k) sum[k] += w * ((rgb >> (16 - 8 * k)) & 0xFF);
          area += w;
        }
      u32 px = 0;
      for (int k = 0; k < 3; ++k) px = px << 8 | static_cast<u32>(std::lround(sum[k] / area));
      out[static_cast<std::size_t>(j) * static_cast<std::size_t>(size) + static_cast<std::size_t>(i)] = px;
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: afterglow_icon OUT_DIR SIZE...\n");
    return 2;
  }
  Capture capture;
  try {
    ag::Show show(capture);
    show.run();
    std::fprintf(stderr, "afterglow_icon: the show has fewer than %u presents\n", kPresent);
    return 1;
  } catch (const Captured&) {
  }
  for (int a = 2; a < argc; ++a) {
    const int size = std::atoi(argv[a]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "afterglow_icon: bad size '%s'\n", argv[a]);
      return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / std::to_string(size);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string error;
    if (ec || !ag::write_png_rgb((dir / "afterglow.png").string(), size, size, scaled(capture, size), error)) {
      std::fprintf(stderr, "afterglow_icon: %s\n", ec ? ec.message().c_str() : error.c_str());
      return 1;
    }
  }
  return 0;
}
