// The palettes and the sine table, built from their rules at start-up rather
// than kept as tables: each rule is a line or two, and the few entries that
// break a rule are set explicitly after it.
#include <cmath>
#include <cstddef>

#include "data/assets.h"

namespace ag::assets {

namespace {

void set(Palette& p, int entry, int r, int g, int b) {
  const std::size_t at = static_cast<std::size_t>(entry) * 3;
  p[at] = static_cast<u8>(r);
  p[at + 1] = static_cast<u8>(g);
  p[at + 2] = static_cast<u8>(b);
}

struct Rgb {
  int r, g, b;
};

// Position p of a hue ring with top level M and bottom level m: a walk round
// the colour hexagon in steps of 12, k = (M - m) / 12 steps per side. Green
// rises, red falls, blue rises, green falls, red rises, blue falls.
Rgb ring_colour(int M, int m, int p) {
  const int k = (M - m) / 12;
  const int d = 12 * (p % k);
  switch (p / k) {
    case 0: return {M, m + d, m};
    case 1: return {M - d, M, m};
    case 2: return {m, M, m + d};
    case 3: return {m, M - d, M};
    case 4: return {m + d, m, M};
    default: return {M, m, M - d};
  }
}

struct Ring {
  int top;
  int bottom;
  int stored;  // how many positions are stored (all 6k except the last ring)
};

// In palette order from entry 32.
constexpr Ring kFlipRings[] = {
    {63, 51, 6},  {63, 39, 12}, {63, 27, 18}, {63, 15, 24}, {63, 3, 30},
    {51, 3, 24},  {39, 3, 18},  {27, 3, 12},  {15, 3, 6},   {27, 15, 6},
    {39, 15, 12}, {51, 15, 18}, {51, 27, 12}, {51, 39, 6},  {39, 27, 4},
};

// Entries 240..255 of the card-flip palette, one by one.
constexpr Rgb kFlipFixed[16] = {
    {52, 44, 55}, {39, 26, 55}, {29, 44, 35}, {41, 37, 16}, {15, 30, 30}, {31, 15, 32},
    {32, 32, 6},  {15, 20, 36}, {12, 30, 10}, {31, 6, 10},  {5, 58, 60},  {60, 5, 58},
    {60, 60, 10}, {20, 20, 60}, {10, 61, 10}, {61, 15, 10},
};

}  // namespace

Palette palette_bolts() {
  Palette p{};
  for (int i = 0; i < 256; ++i) set(p, i, i / 4, i / 4, i / 4);
  return p;
}

Palette palette_noise() { return palette_bolts(); }

Palette palette_spiral() {
  Palette p{};
  for (int i = 0; i < 256; ++i) set(p, i, i / 4, 0, i / 4);
  set(p, 0, 0, 0, 17);
  return p;
}

Palette palette_terrain() {
  Palette p{};
  for (int i = 0; i < 256; ++i) set(p, i, 0, 0, i / 4);
  set(p, 0, 18, 0, 0);
  set(p, 1, 10, 0, 0);
  set(p, 255, 63, 63, 63);
  return p;
}

Palette palette_globe() {
  Palette p{};
  for (int i = 1; i <= 127; ++i) set(p, i, i / 2, i / 2, i / 2);
  for (int i = 128; i <= 254; ++i) set(p, i, (i - 128) / 2, 0, 0);
  set(p, 0, 0, 0, 17);
  // Stored as full bytes; the display keeps the low six bits, so it shows white.
  set(p, 255, 255, 255, 255);
  return p;
}

Palette palette_flip() {
  Palette p{};
  set(p, 0, 0, 0, 17);
  for (int i = 1; i <= 31; ++i) {
    const int v = (63 * i + 15) / 31;  // 63 i / 31 rounded to nearest
    set(p, i, v, v, v);
  }
  int entry = 32;
  for (const Ring& ring : kFlipRings) {
    const int colours = 6 * ((ring.top - ring.bottom) / 12);
    // The deep rings open with their last colour, (M, 3, 15), so that the
    // ring begins on the warm side instead of the pure primary.
    const bool rotated = ring.bottom == 3 && ring.top >= 27;
    for (int n = 0; n < ring.stored; ++n) {
      const int pos = rotated ? (n + colours - 1) % colours : n;
      const Rgb c = ring_colour(ring.top, ring.bottom, pos);
      set(p, entry++, c.r, c.g, c.b);
    }
  }
  for (int i = 0; i < 16; ++i) set(p, 240 + i, kFlipFixed[i].r, kFlipFixed[i].g, kFlipFixed[i].b);
  return p;
}

std::array<i16, 320> sine_table() {
  // A sine of period 255 sampled at its 255 points, with a zero put in at
  // entry 128 to fill 256 entries: the positive half rounded to nearest, the
  // negative half rounded down. No sample lies near a rounding boundary, so
  // any double-precision sine gives the same integers.
  constexpr double kTwoPi = 6.283185307179586;
  std::array<i16, 320> s{};
  for (int i = 0; i < 128; ++i) s[i] = static_cast<i16>(std::lround(256.0 * std::sin(kTwoPi * i / 255.0)));
  s[128] = 0;
  for (int i = 129; i < 256; ++i)
    s[i] = static_cast<i16>(std::floor(256.0 * std::sin(kTwoPi * (i - 1) / 255.0)));
  for (int i = 256; i < 320; ++i) s[i] = s[i - 256];
  return s;
}

}  // namespace ag::assets
