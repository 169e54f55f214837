// The title mask: pixel-capital captions and pen lettering, each line fitted
// so that its ink fills its box exactly.
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "art.h"
#include "fonts.h"
#include "raster.h"

namespace artgen {

namespace {

constexpr int kW = 320, kH = 200;

// Ink of a coverage fraction: 31 solid, anti-aliased edges down to 8, and
// nothing below that.
std::uint8_t ink_value(double c) {
  const int v = static_cast<int>(31 * c + 0.5);
  return v < 8 ? 0 : static_cast<std::uint8_t>(v);
}

struct InkBox {
  int left = kW, top = kH, right = -1, bottom = -1;
  bool operator==(const InkBox&) const = default;
};

InkBox ink_box(const Coverage& cov) {
  InkBox b;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (ink_value(cov.at(x, y)) != 0) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// Places a line of pen lettering so that its ink spans exactly the columns
// left..right and rows top..bottom: the scale and offset are corrected until
// the anti-aliased ink lands on the box edges.
void fitted_line(Picture& mask, std::string_view text, const InkBox& target, const Nib& nib, double tracking,
                 double slant) {
  const auto paths = letter_paths(text, tracking, slant);
  Box units{1e9, 1e9, -1e9, -1e9};
  for (const auto& line : paths)
    for (Vec p : line) units = unite(units, Box{p.x, p.y, p.x, p.y});
  const double uw = units.x1 - units.x0, uh = units.y1 - units.y0;
  const double tw = target.right - target.left + 1, th = target.bottom - target.top + 1;
  double sx = (tw - 2 * nib.wide) / uw, sy = (th - 2 * nib.wide) / uh;
  double ox = target.left + nib.wide - sx * units.x0, oy = target.top + nib.wide + sy * units.y1;
  Coverage cov(kW, kH);
  for (int round = 0; round < 400; ++round) {
    cov.clear();
    cov.add(stroke_parts(transform(paths, [&](Vec p) { return Vec{ox + sx * p.x, oy - sy * p.y}; }), nib));
    const InkBox got = ink_box(cov);
    if (got == target) {
      for (int y = target.top; y <= target.bottom; ++y)
        for (int x = target.left; x <= target.right; ++x) {
          std::uint8_t& m = mask.pixels[static_cast<std::size_t>(y) * kW + x];
          m = std::max(m, ink_value(cov.at(x, y)));
        }
      return;
    }
    // Small corrections: the ink box moves in whole pixels, so a step of a
    // fraction of the miss settles on the exact box.
    const double gain = round < 100 ? 0.5 : 0.2;
    sx += gain * ((target.right - target.left) - (got.right - got.left)) / uw;
    sy += gain * ((target.bottom - target.top) - (got.bottom - got.top)) / uh;
    ox += gain * (target.left - got.left);
    oy += gain * (target.top - got.top);
  }
  throw std::runtime_error("cannot fit the lettering '" + std::string(text) + "' to its box");
}

void pixel_line(Picture& mask, std::string_view text, int left, int top) {
  int x = left;
  for (char c : text) {
    const PixelGlyph& g = pixel_glyph(c);
    for (int r = 0; r < 5; ++r)
      for (int i = 0; i < g.width; ++i)
        if (g.rows[r][i] == '#') mask.pixels[static_cast<std::size_t>(top + r) * kW + x + i] = 31;
    x += g.width + 1;
  }
}

}  // namespace

Picture title_mask() {
  Picture mask{kW, kH, std::vector<std::uint8_t>(kW * kH, 0)};
  // Rows 1..55: a caption at the top left and the title under it, of which
  // the show uses only the bottom rows.
  pixel_line(mask, "NOW PLAYING", 1, 1);
  fitted_line(mask, "AFTERGLOW", {1, 9, 287, 55}, Nib{3.8, 1.1, 0.125}, 1.5, 0.22);
  // Rows 76..80: a second caption, exactly 40 columns wide.
  if (pixel_text_width("FOR VGA 13H") != 40) throw std::runtime_error("caption width");
  pixel_line(mask, "FOR VGA 13H", 1, 76);
  // The two credit lines.
  fitted_line(mask, "a real-time VGA show", {28, 88, 284, 127}, Nib{2.2, 0.9, 0.125}, 1.1, 0.22);
  fitted_line(mask, "made with C++", {62, 136, 226, 177}, Nib{2.3, 0.95, 0.125}, 1.1, 0.22);
  return mask;
}

}  // namespace artgen
