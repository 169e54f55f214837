// The ornament strip: two rails down the full height, a braid of two
// strands between them, and a medallion with a shaded boss and a rosette in
// the lower part. Light is 255 on 0; edges and the boss use 56..244.
#include <algorithm>
#include <cmath>

#include "art.h"
#include "raster.h"

namespace artgen {

namespace {

constexpr int kW = 60, kH = 200;
constexpr double kMid = 30.0;
constexpr Vec kMedallion{30.0, 150.0};
constexpr double kPeriod = 48.0;  // braid repeat, in rows

std::vector<Polyline> strand(double sign, double from, double to) {
  Polyline line;
  for (double y = from; y <= to; y += 1.0) line.push_back({kMid + sign * 13.5 * sin_turns(y / kPeriod), y});
  return {line};
}

// Light over a base shade: none leaves the base, full light is 255, partial
// light lands in the shading range.
std::uint8_t lit(std::uint8_t base, double c) {
  if (c >= 0.97) return 255;
  if (base == 0) return c <= 0.03 ? 0 : static_cast<std::uint8_t>(56 + static_cast<int>(188 * c + 0.5));
  return static_cast<std::uint8_t>(std::min(244, base + static_cast<int>((244 - base) * c + 0.5)));
}

}  // namespace

Picture sidebar() {
  Coverage light(kW, kH);
  // Rails, a heavy outer and a fine inner one on each side.
  for (double x : {4.0, 56.0}) light.add(capsule({x, -4}, {x, kH + 4.0}, 1.5));
  for (double x : {8.0, 52.0}) light.add(capsule({x, -4}, {x, kH + 4.0}, 0.55));

  // The braid: at each crossing one strand passes over the other, cut free
  // of it by a dark halo; the two strands take turns.
  const double top = -kPeriod, bottom = kH + kPeriod;
  for (double sign : {1.0, -1.0}) light.add(stroke(strand(sign, top, bottom), 1.5));
  for (int k = -1; k <= static_cast<int>(kH / (kPeriod / 2)) + 1; ++k) {
    const double y = k * kPeriod / 2;
    const double over = (k % 2 == 0) ? 1.0 : -1.0;
    const auto piece = strand(over, y - 7, y + 7);
    light.erase(stroke(piece, 3.0));
    light.add(stroke(piece, 1.5));
  }
  // Diamonds in the eyes of the braid.
  for (int k = -1; k <= static_cast<int>(kH / (kPeriod / 2)) + 1; ++k) {
    const double y = k * kPeriod / 2 + kPeriod / 4;
    light.add(polygon({{kMid, y - 4.5}, {kMid + 3, y}, {kMid, y + 4.5}, {kMid - 3, y}}));
  }

  // The medallion sits over the braid on a dark disc.
  light.erase(circle(kMedallion, 24.5));
  light.add(ring(kMedallion, 22.0, 22.0, 2.4));
  light.add(ring(kMedallion, 17.6, 17.6, 1.0));
  for (int k = 0; k < 16; ++k) {
    const double t = k / 16.0;
    light.add(circle({kMedallion.x + 19.9 * cos_turns(t), kMedallion.y + 19.9 * sin_turns(t)}, 0.8));
  }

  Picture p{kW, kH, std::vector<std::uint8_t>(kW * kH, 0)};
  // The boss: a dome lit from the upper left, in the shading range.
  const Vec glint{kMedallion.x - 6, kMedallion.y - 6};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double dx = x + 0.5 - kMedallion.x, dy = y + 0.5 - kMedallion.y;
      if (dx * dx + dy * dy > 16.6 * 16.6) continue;
      const double gx = x + 0.5 - glint.x, gy = y + 0.5 - glint.y;
      const double l = std::clamp(1.0 - std::sqrt(gx * gx + gy * gy) / 27.0, 0.0, 1.0);
      p.pixels[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>(60 + static_cast<int>(150 * l + 0.5));
    }
  // The rosette on the boss: eight petals round a round centre.
  Coverage rosette(kW, kH);
  for (int k = 0; k < 8; ++k) {
    const double t = k / 8.0;
    const Vec tip{kMedallion.x + 12.5 * cos_turns(t), kMedallion.y + 12.5 * sin_turns(t)};
    const Vec root{kMedallion.x + 4.5 * cos_turns(t), kMedallion.y + 4.5 * sin_turns(t)};
    rosette.add(nib_segment(root, tip, Nib{2.6, 1.6, t}));
  }
  rosette.add(circle(kMedallion, 3.2));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t& v = p.pixels[static_cast<std::size_t>(y) * kW + x];
      v = lit(v, std::max(light.at(x, y), rosette.at(x, y)));
    }
  return p;
}

}  // namespace artgen
