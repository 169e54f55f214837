// The two card-flip pictures: white line art with grey anti-aliased edges on
// the dark ground, inside the same oval frame.
#include <vector>

#include "art.h"
#include "raster.h"

namespace artgen {

namespace {

constexpr int kW = 125, kH = 100;
constexpr Vec kCentre{62.5, 50};

// Shades a coverage mask with a fixed set of edge greys: full coverage is
// line white (31), none is ground (0), the rest is split evenly between the
// greys in rising order.
Picture shade(const Coverage& ink, const std::vector<std::uint8_t>& greys) {
  Picture p{kW, kH, std::vector<std::uint8_t>(kW * kH, 0)};
  const int levels = static_cast<int>(greys.size()) + 1;  // steps between ground and white
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double c = ink.at(x, y);
      const int step = static_cast<int>(c * levels + 0.5);  // 0 .. levels
      std::uint8_t v = 0;
      if (step >= levels) v = 31;
      else if (step > 0) v = greys[step - 1];
      p.pixels[static_cast<std::size_t>(y) * kW + x] = v;
    }
  return p;
}

void frame(Coverage& ink) {
  ink.add(ring(kCentre, 58.5, 46.5, 2.6));
  ink.add(ring(kCentre, 53.5, 41.5, 1.1));
  // Beads between the two ovals.
  for (int k = 0; k < 20; ++k) {
    const double t = (k + 0.5) / 20;
    ink.add(circle({kCentre.x + 56 * cos_turns(t), kCentre.y + 44 * sin_turns(t)}, 1.15));
  }
}

Shape lines(const char* path, double r) { return stroke(parse_path(path), r); }

}  // namespace

Picture card_emblem() {
  Coverage ink(kW, kH);
  frame(ink);
  // A shield with a bolt across it, a star on either side and a laurel of
  // short strokes under it.
  ink.add(lines("M44 23 Q62 28 81 23 L81 48 C81 62 70 71 62.5 78 C55 71 44 62 44 48 L44 23", 1.35));
  ink.add(lines("M67 28 L54 52 L62 52 L57 73 L72 45 L64 45 L69 28 L67 28", 1.0));
  for (double cx : {28.0, 97.0}) {
    const auto star = parse_path("M0 -7 L1.6 -1.6 L7 0 L1.6 1.6 L0 7 L-1.6 1.6 L-7 0 L-1.6 -1.6 L0 -7");
    ink.add(stroke(transform(star, [cx](Vec p) { return Vec{p.x + cx, p.y + 50}; }), 0.8));
  }
  ink.add(lines("M38 62 Q44 78 60 84 M87 62 Q81 78 65 84", 0.9));
  for (int k = 0; k < 4; ++k) {
    const double t = 0.25 + 0.18 * k;
    const double lx = 38 + (60 - 38) * t, ly = 62 + 20 * t;
    ink.add(capsule({lx, ly}, {lx - 4.5, ly + 1.5}, 0.8));
    const double rx = 125 - lx;
    ink.add(capsule({rx, ly}, {rx + 4.5, ly + 1.5}, 0.8));
  }
  return shade(ink, {14, 17, 21});
}

Picture card_face() {
  Coverage ink(kW, kH);
  frame(ink);
  // Head, ears and a tuft of hair.
  ink.add(ring({62.5, 52}, 24, 26, 2.4));
  ink.add(lines("M38.5 46 C33 43 32 58 38.5 58 M86.5 46 C92 43 93 58 86.5 58", 1.1));
  ink.add(lines("M52 27.5 Q54 18 61 22 Q62 15 69 20 Q74 18 73 28", 1.1));
  // Eyes with pupils looking to the side, brows.
  ink.add(ring({53, 45}, 4.2, 5.6, 1.2));
  ink.add(ring({72, 45}, 4.2, 5.6, 1.2));
  ink.add(circle({54.6, 46.2}, 2.0));
  ink.add(circle({73.6, 46.2}, 2.0));
  ink.add(lines("M47 36.5 Q53 33 58 36 M67 36 Q72 33 78 36.5", 1.0));
  // Nose, smile and dimples.
  ink.add(lines("M62.5 49 Q58 57 63.5 58.5", 1.0));
  ink.add(lines("M49 62 Q62.5 74 76 62", 1.3));
  ink.add(lines("M47.5 60 L50.5 63.5 M77.5 60 L74.5 63.5", 0.8));
  return shade(ink, {8, 14, 17, 21, 24});
}

}  // namespace artgen
