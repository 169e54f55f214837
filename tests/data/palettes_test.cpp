/*
 * Checks the colour tables and the sine table against literal values and against the rules that
 * generate them. Palettes are flat arrays of 256 red, green, blue triples, so entry n starts at
 * byte 3 * n. The stated entries pin exceptions and boundaries, while the later tests walk ranges
 * to cover what lies between them. The sine tests work the same way: fixed values first, then the
 * distance from the true sine over a whole period.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "data/assets.h"

namespace ag::assets {
namespace {

struct Entry {
  const char* palette;
  int index;
  int r, g, b;
};

// An unknown name records a failure but does not stop the test; the value-initialised palette
// returned then lets the caller carry on indexing.
Palette by_name(const std::string& name) {
  if (name == "bolts") return palette_bolts();
  if (name == "noise") return palette_noise();
  if (name == "spiral") return palette_spiral();
  if (name == "terrain") return palette_terrain();
  if (name == "globe") return palette_globe();
  if (name == "flip") return palette_flip();
  ADD_FAILURE() << "no palette " << name;
  return {};
}

// Entries whose colours are stated outright, including every exception to a
// palette's rule and the first colour of every hue ring.
const Entry kEntries[] = {
    {"bolts", 0, 0, 0, 0},         {"bolts", 4, 1, 1, 1},        {"bolts", 255, 63, 63, 63},
    {"noise", 255, 63, 63, 63},    {"noise", 201, 50, 50, 50},
    {"spiral", 0, 0, 0, 17},       {"spiral", 4, 1, 0, 1},       {"spiral", 166, 41, 0, 41},
    {"spiral", 255, 63, 0, 63},
    {"terrain", 0, 18, 0, 0},      {"terrain", 1, 10, 0, 0},     {"terrain", 2, 0, 0, 0},
    {"terrain", 7, 0, 0, 1},       {"terrain", 254, 0, 0, 63},   {"terrain", 255, 63, 63, 63},
    {"globe", 0, 0, 0, 17},        {"globe", 1, 0, 0, 0},        {"globe", 3, 1, 1, 1},
    {"globe", 127, 63, 63, 63},    {"globe", 128, 0, 0, 0},      {"globe", 131, 1, 0, 0},
    {"globe", 254, 63, 0, 0},      {"globe", 255, 255, 255, 255},
    {"flip", 0, 0, 0, 17},         {"flip", 1, 2, 2, 2},         {"flip", 15, 30, 30, 30},
    {"flip", 16, 33, 33, 33},      {"flip", 31, 63, 63, 63},
    // First colour of each ring, in palette order.
    {"flip", 32, 63, 51, 51},      {"flip", 38, 63, 39, 39},     {"flip", 50, 63, 27, 27},
    {"flip", 68, 63, 15, 15},      {"flip", 92, 63, 3, 15},      {"flip", 93, 63, 3, 3},
    {"flip", 122, 51, 3, 15},      {"flip", 123, 51, 3, 3},      {"flip", 146, 39, 3, 15},
    {"flip", 164, 27, 3, 15},      {"flip", 176, 15, 3, 3},      {"flip", 182, 27, 15, 15},
    {"flip", 188, 39, 15, 15},     {"flip", 200, 51, 15, 15},    {"flip", 218, 51, 27, 27},
    {"flip", 230, 51, 39, 39},     {"flip", 236, 39, 27, 27},
    // The last, partial ring stops after position 3.
    {"flip", 237, 39, 39, 27},     {"flip", 238, 27, 39, 27},    {"flip", 239, 27, 39, 39},
    // The rotated rings end on the colour just before (M, 3, 15).
    {"flip", 121, 63, 3, 27},      {"flip", 145, 51, 3, 27},     {"flip", 175, 27, 3, 27},
    // Fixed entries.
    {"flip", 240, 52, 44, 55},     {"flip", 241, 39, 26, 55},    {"flip", 242, 29, 44, 35},
    {"flip", 243, 41, 37, 16},     {"flip", 244, 15, 30, 30},    {"flip", 245, 31, 15, 32},
    {"flip", 246, 32, 32, 6},      {"flip", 247, 15, 20, 36},    {"flip", 248, 12, 30, 10},
    {"flip", 249, 31, 6, 10},      {"flip", 250, 5, 58, 60},     {"flip", 251, 60, 5, 58},
    {"flip", 252, 60, 60, 10},     {"flip", 253, 20, 20, 60},    {"flip", 254, 10, 61, 10},
    {"flip", 255, 61, 15, 10},
};

TEST(Palettes, StatedEntries) {
  for (const Entry& e : kEntries) {
    const Palette p = by_name(e.palette);
    const std::size_t at = static_cast<std::size_t>(e.index) * 3;
    EXPECT_EQ(p[at], e.r) << e.palette << " entry " << e.index;
    EXPECT_EQ(p[at + 1], e.g) << e.palette << " entry " << e.index;
    EXPECT_EQ(p[at + 2], e.b) << e.palette << " entry " << e.index;
  }
}

TEST(Palettes, BoltsAndNoiseAreTheSameGreyRamp) {
  const Palette bolts = palette_bolts();
  EXPECT_EQ(bolts, palette_noise());
  // Four neighbouring entries share one level: 4 to 7 give 1, and 252 to 255 give 63, the largest
  // six-bit value.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(bolts[3 * i + c], i >> 2) << i;
}

TEST(Palettes, EveryComponentIsSixBitExceptTheGlobeWhite) {
  for (const char* name : {"bolts", "noise", "spiral", "terrain", "globe", "flip"}) {
    const Palette p = by_name(name);
    for (int i = 0; i < 768; ++i) {
      // Bytes 765 to 767 are entry 255, whose three components are 255 in the globe palette. Its
      // other 255 entries still have to stay below 64.
      if (std::string(name) == "globe" && i >= 765) continue;
      EXPECT_LT(p[i], 64) << name << " byte " << i;
    }
  }
}

TEST(Palettes, FlipGreysAreRoundedSixtyThirtyFirsts) {
  const Palette p = palette_flip();
  for (int i = 1; i <= 31; ++i) {
    // The step from 30 to 33 comes from rounding 63 * i / 31: entry 15 gives 30.48 and rounds
    // down, entry 16 gives 32.52 and rounds up.
    const int v = i <= 15 ? 2 * i : 2 * i + 1;  // 2, 4, .., 30 then 33, 35, .., 63
    EXPECT_EQ(p[3 * i], v) << i;
    EXPECT_EQ(p[3 * i + 1], v) << i;
    EXPECT_EQ(p[3 * i + 2], v) << i;
    EXPECT_EQ(v, static_cast<int>(std::lround(63.0 * i / 31.0))) << i;
  }
}

TEST(Palettes, FlipRingWithTop63Bottom39) {
  // One component moves at a time: green climbs 39, 51, 63 while red holds at 63, then red falls,
  // blue climbs, green falls, red climbs and blue falls. Six legs of two steps make the 12
  // entries.
  const int expected[12][3] = {{63, 39, 39}, {63, 51, 39}, {63, 63, 39}, {51, 63, 39}, {39, 63, 39}, {39, 63, 51},
                               {39, 63, 63}, {39, 51, 63}, {39, 39, 63}, {51, 39, 63}, {63, 39, 63}, {63, 39, 51}};
  const Palette p = palette_flip();
  for (int n = 0; n < 12; ++n)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p[3 * (38 + n) + c], expected[n][c]) << "entry " << 38 + n;
}

TEST(Palettes, FlipRingsStepByTwelveInOneComponentAndUseOnlyTheirLevels) {
  struct RingSpan {
    int first, count, top, bottom;
  };
  // The spans adjoin and cover entries 32 to 239: each one's first plus its count is the next
  // one's first, and the last ends just before the fixed entries at 240.
  const RingSpan rings[] = {{32, 6, 63, 51},   {38, 12, 63, 39},  {50, 18, 63, 27},  {68, 24, 63, 15},
                            {92, 30, 63, 3},   {122, 24, 51, 3},  {146, 18, 39, 3},  {164, 12, 27, 3},
                            {176, 6, 15, 3},   {182, 6, 27, 15},  {188, 12, 39, 15}, {200, 18, 51, 15},
                            {218, 12, 51, 27}, {230, 6, 51, 39},  {236, 4, 39, 27}};
  const Palette p = palette_flip();
  for (const RingSpan& r : rings) {
    // A complete ring has six legs of (top - bottom) / 12 steps. Top 63 and bottom 27 give 6 * 3 =
    // 18 entries; the last span would need 6 but holds 4, so it counts as partial.
    const bool full = r.count == 6 * ((r.top - r.bottom) / 12);
    const int steps = full ? r.count : r.count - 1;  // a full ring closes on itself
    for (int n = 0; n < steps; ++n) {
      const int a = r.first + n;
      // The modulo pairs the last entry of a full ring with its first, so 145 is compared with
      // 122, where only blue moves, from 27 to 15. The partial ring stops one pair earlier and
      // never wraps.
      const int b = r.first + (n + 1) % r.count;
      int moved = 0;
      for (int c = 0; c < 3; ++c) {
        const int va = p[3 * a + c];
        EXPECT_GE(va, r.bottom) << a;
        EXPECT_LE(va, r.top) << a;
        // The levels used are 3, 15, 27, 39, 51 and 63, all 12 apart starting from 3.
        EXPECT_EQ((va - 3) % 12, 0) << a;
        const int diff = std::abs(p[3 * b + c] - va);
        if (diff != 0) {
          EXPECT_EQ(diff, 12) << "entries " << a << ", " << b;
          ++moved;
        }
      }
      EXPECT_EQ(moved, 1) << "entries " << a << ", " << b;
    }
  }
}

TEST(SineTable, TellingEntries) {
  const auto s = sine_table();
  const int head[9] = {0, 6, 13, 19, 25, 31, 38, 44, 50};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s[i], head[i]) << i;
  // The peak is flat over five entries centred on 64; the checks on 61 and 67 fix both of its
  // ends.
  for (int i = 62; i <= 66; ++i) EXPECT_EQ(s[i], 256) << i;
  EXPECT_EQ(s[61], 255);
  EXPECT_EQ(s[67], 255);
  const int middle[10] = {22, 16, 9, 3, 0, -4, -10, -16, -23, -29};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s[124 + i], middle[i]) << 124 + i;
  for (int i = 189; i <= 195; ++i) EXPECT_EQ(s[i], -256) << i;
  EXPECT_GT(s[188], -256);
  EXPECT_GT(s[196], -256);
  const int tail[6] = {-38, -32, -26, -19, -13, -7};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s[250 + i], tail[i]) << 250 + i;
  EXPECT_EQ(s[64], 256);
  EXPECT_EQ(s[128], 0);
  EXPECT_EQ(s[192], -256);
  EXPECT_EQ(s[255], -7);
  EXPECT_EQ(s[256], 0);
  EXPECT_EQ(s[319], 256);
}

TEST(SineTable, TailRepeatsTheFirstQuarterAndStaysCloseToTheTrueSine) {
  const auto s = sine_table();
  // The 64 extra entries allow s[i + 64], a quarter period ahead, to be read for every i up to 255
  // without wrapping the index.
  for (int i = 256; i < 320; ++i) EXPECT_EQ(s[i], s[i - 256]) << i;
  int worst = 0;
  for (int i = 0; i < 256; ++i) {
    // The reference is a sine of amplitude 256 and period 256, rounded to nearest. At i = 124 it
    // gives 25 where the table holds 22, a difference of 3.
    const int exact = static_cast<int>(std::lround(256.0 * std::sin(6.283185307179586 * i / 256.0)));
    worst = std::max(worst, std::abs(s[i] - exact));
    // The shorter period runs ahead: above the true sine while it rises to
    // the peak, below it on the way down.
    if (i < 64) {
      EXPECT_GE(s[i], exact) << i;
    } else if (i < 128) {
      EXPECT_LE(s[i], exact) << i;
    }
  }
  EXPECT_LE(worst, 4);
  // The lower bound matters as well: a table recomputed from the exact sine would have a worst
  // difference of 0 and fail here.
  EXPECT_GE(worst, 2);
}

}  // namespace
}  // namespace ag::assets
