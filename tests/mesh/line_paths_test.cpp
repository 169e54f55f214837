// The line routine against the error walk taken one step at a time: every
// line that the closed form takes must leave the same pixels and the same
// scratch, and the lines it leaves to the walk (long ones, wrapped
// differences) must too. The cases cover every octant, the ties, the
// degenerate lines, lines whose offsets wrap past 65535 or below 0, and
// lengths on both sides of where the closed form stops.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mesh/raster.h"

namespace ag {
namespace {

using raster::Point;

void expect_same_as_stepwise(Point a, Point b) {
  const std::string what = "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ") to (" + std::to_string(b.x) +
                           ", " + std::to_string(b.y) + ")";
  auto page = std::make_unique<Page>();
  auto want = std::make_unique<Page>();
  const auto got_walk = raster::line(*page, a, b, 77);
  const auto want_walk = raster::line_stepwise(*want, a, b, 77);
  EXPECT_EQ(page->bytes(), want->bytes()) << what;
  const auto w = raster::line_walk(a, b);
  for (const auto& walk : {got_walk, w}) {
    EXPECT_EQ(walk.adx, want_walk.adx) << what;
    EXPECT_EQ(walk.ady, want_walk.ady) << what;
    EXPECT_EQ(walk.inc1, want_walk.inc1) << what;
    EXPECT_EQ(walk.inc2, want_walk.inc2) << what;
    EXPECT_EQ(walk.e, want_walk.e) << what;
  }
}

TEST(LinePaths, TableOfCases) {
  const struct {
    Point a, b;
  } cases[] = {
      {{10, 10}, {10, 10}},        // no length
      {{10, 10}, {11, 10}},        // one pixel
      {{10, 10}, {9, 11}},         // one diagonal pixel
      {{10, 10}, {30, 10}},        // level, right
      {{30, 10}, {10, 10}},        // level, left
      {{10, 10}, {10, 40}},        // straight down
      {{10, 40}, {10, 10}},        // straight up
      {{10, 10}, {30, 30}},        // ties in all four directions
      {{30, 30}, {10, 10}},
      {{10, 30}, {30, 10}},
      {{30, 10}, {10, 30}},
      {{0, 0}, {3, 1}},            // shallow and steep
      {{0, 0}, {1, 3}},
      {{100, 100}, {137, 190}},
      {{100, 100}, {63, 9}},
      {{100, 100}, {190, 137}},
      {{100, 100}, {9, 163}},
      {{318, 0}, {322, 0}},        // past column 319
      {{5, 199}, {40, 215}},       // into the tail and past offset 65535
      {{300, 204}, {320, 190}},    // from past 65535 back below it
      {{0, 0}, {-30, -7}},         // below offset 0
      {{0, 0}, {1022, 511}},       // the longest closed-form lines
      {{0, 0}, {1023, 1000}},      // and the shortest left to the walk
      {{0, 0}, {700, -1023}},
      {{0, 0}, {5000, 1234}},
      {{-16384, 0}, {16384, 1}},   // a difference that wraps to -32768
      {{0, -16384}, {3, 16384}},
      {{32767, 0}, {-32768, 5}},   // 16-bit wrap of the difference
  };
  for (const auto& c : cases) expect_same_as_stepwise(c.a, c.b);
}

TEST(LinePaths, RandomLinesOfEverySlope) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    const int reach = i < 2000 ? 40 : 1100;
    const auto coord = [&](int base) {
      return static_cast<i16>(base + static_cast<int>(rng() % (2 * reach + 1)) - reach);
    };
    const Point a{coord(160), coord(100)};
    expect_same_as_stepwise(a, {coord(a.x), coord(a.y)});
  }
}

}  // namespace
}  // namespace ag
