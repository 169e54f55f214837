/*
 * Checks draw_line and draw_wire_triangle through the point registers, the page and the five
 * scratch words of the walk. Each test puts points and a colour into a fresh block, draws on a
 * fresh page, then reads the page back as a set of nonzero offsets, so a test colour needs a low
 * byte other than 0 to be seen. Small lines are compared with hand-written pixels, longer ones by
 * following their chain of pixels. The triangle is compared with the union of three separate
 * draw_line calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "mesh/mesh.h"
#include "mesh_fixture.h"

namespace ag {
namespace {

using mesh_test::nonzero_offsets;
using mesh_test::offset_of;
using mesh_test::offsets_of;
using mesh_test::Pixel;
using mesh_test::set_points;

// Collects the walk words in the order of LineCase::scratch, so that one comparison covers all
// five.
std::array<i16, 5> line_scratch(const DataBlock& db) {
  std::array<i16, 5> s{};
  for (int k = 0; k < 5; ++k) s[k] = db.word(at::line_walk, k);
  return s;
}

// One line with its expected result; the end point is left out of pixels, so their number is
// max(|dx|, |dy|).
struct LineCase {
  const char* what;
  int x1, y1, x2, y2;
  std::vector<Pixel> pixels;     // in drawing order
  std::array<i16, 5> scratch;    // |dx|, |dy|, inc1, inc2, e
};

// With major and minor as the larger and smaller distance, inc1 is 2 * minor, inc2 is 2 * (minor -
// major) and e is 2 * minor - major. A step is diagonal when e >= 0. For distances 4 and 2 that
// gives 4, -4 and 0: e runs 0, -4, 0, -4, so the steps alternate from a diagonal one. Ties
// therefore depend on the direction, and the reversed line takes (13, 11) and (11, 10) where the
// forward one takes (11, 11) and (13, 12).
const LineCase kLines[] = {
    {"right", 10, 10, 13, 10, {{10, 10}, {11, 10}, {12, 10}}, {3, 0, 0, -6, -3}},
    {"left", 10, 10, 7, 10, {{10, 10}, {9, 10}, {8, 10}}, {3, 0, 0, -6, -3}},
    {"down", 10, 10, 10, 13, {{10, 10}, {10, 11}, {10, 12}}, {0, 3, 0, -6, -3}},
    {"up", 10, 10, 10, 7, {{10, 10}, {10, 9}, {10, 8}}, {0, 3, 0, -6, -3}},
    {"down-right, x-major", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}}, {3, 1, 2, -4, -1}},
    {"down-right, y-major", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}, {1, 3, 2, -4, -1}},
    {"up-right, x-major", 0, 10, 3, 9, {{0, 10}, {1, 10}, {2, 9}}, {3, 1, 2, -4, -1}},
    {"up-right, y-major", 0, 10, 1, 7, {{0, 10}, {0, 9}, {1, 8}}, {1, 3, 2, -4, -1}},
    {"down-left, x-major", 10, 0, 7, 1, {{10, 0}, {9, 0}, {8, 1}}, {3, 1, 2, -4, -1}},
    {"down-left, y-major", 10, 0, 9, 3, {{10, 0}, {10, 1}, {9, 2}}, {1, 3, 2, -4, -1}},
    {"up-left, x-major", 10, 10, 7, 9, {{10, 10}, {9, 10}, {8, 9}}, {3, 1, 2, -4, -1}},
    {"up-left, y-major", 10, 10, 9, 7, {{10, 10}, {10, 9}, {9, 8}}, {1, 3, 2, -4, -1}},
    {"diagonal down-right", 10, 10, 13, 13, {{10, 10}, {11, 11}, {12, 12}}, {3, 3, 6, 0, 3}},
    {"diagonal up-left", 10, 10, 7, 7, {{10, 10}, {9, 9}, {8, 8}}, {3, 3, 6, 0, 3}},
    {"diagonal up-right", 10, 10, 13, 7, {{10, 10}, {11, 9}, {12, 8}}, {3, 3, 6, 0, 3}},
    {"diagonal down-left", 10, 10, 7, 13, {{10, 10}, {9, 11}, {8, 12}}, {3, 3, 6, 0, 3}},
    {"shallow, tie steps diagonally", 10, 10, 14, 12, {{10, 10}, {11, 11}, {12, 11}, {13, 12}}, {4, 2, 4, -4, 0}},
    {"shallow, reversed", 14, 12, 10, 10, {{14, 12}, {13, 11}, {12, 11}, {11, 10}}, {4, 2, 4, -4, 0}},
};

TEST(DrawLine, DrawsStartNotEndInEveryDirection) {
  for (const auto& c : kLines) {
    DataBlock db;
    auto page = std::make_unique<Page>();
    set_points(db, c.x1, c.y1, c.x2, c.y2);
    db.draw_colour() = 0x1207;  // only the low byte is drawn
    draw_line(db, *page);
    // Both sides are sets, so neither the drawing order nor a pixel written twice shows up here.
    EXPECT_EQ(nonzero_offsets(*page), offsets_of(c.pixels)) << c.what;
    for (const auto& [x, y] : c.pixels) EXPECT_EQ((*page)[offset_of(x, y)], 7) << c.what;
    EXPECT_EQ(line_scratch(db), c.scratch) << c.what;
    // The point registers are inputs only.
    EXPECT_EQ(db.x1(), c.x1);
    EXPECT_EQ(db.y1(), c.y1);
    EXPECT_EQ(db.x2(), c.x2);
    EXPECT_EQ(db.y2(), c.y2);
  }
}

TEST(DrawLine, EveryPixelNeighboursTheOneBefore) {
  // Longer lines over all octants: max(|dx|, |dy|) pixels, a chain of
  // 8-neighbours from the start, ending next to the end point.
  const int ends[][2] = {{37, 11}, {11, 37}, {-37, 11}, {-11, 37}, {37, -11}, {11, -37}, {-37, -11}, {-11, -37}};
  for (const auto& d : ends) {
    DataBlock db;
    auto page = std::make_unique<Page>();
    set_points(db, 100, 100, 100 + d[0], 100 + d[1]);
    db.draw_colour() = 1;
    draw_line(db, *page);
    const auto written = nonzero_offsets(*page);
    // The walk below finds one pixel at each distance from 0 to 36, so this count also rules out
    // stray pixels.
    ASSERT_EQ(written.size(), 37u) << d[0] << "," << d[1];
    int x = 100, y = 100;
    for (int step = 1; step < 37; ++step) {
      bool found = false;
      // A hit moves x and y, which the loop bounds use, so found has to end both loops at once.
      for (int ny = y - 1; ny <= y + 1 && !found; ++ny)
        for (int nx = x - 1; nx <= x + 1 && !found; ++nx) {
          const int dist_before = std::max(std::abs(x - 100), std::abs(y - 100));
          const int dist_next = std::max(std::abs(nx - 100), std::abs(ny - 100));
          // Only a neighbour one further from the start counts, which keeps the chain from turning
          // back or staying in place.
          if (dist_next == dist_before + 1 && written.count(offset_of(nx, ny))) {
            x = nx;
            y = ny;
            found = true;
          }
        }
      ASSERT_TRUE(found) << "chain broken at step " << step;
    }
    EXPECT_LE(std::abs(100 + d[0] - x), 1);
    EXPECT_LE(std::abs(100 + d[1] - y), 1);
    EXPECT_FALSE(written.count(offset_of(100 + d[0], 100 + d[1])));
  }
}

TEST(DrawLine, ZeroLengthDrawsNothingButStillSetsTheScratch) {
  DataBlock db;
  auto page = std::make_unique<Page>();
  // Values other than 0 beforehand, so that the zeros expected below must have been written by the
  // call.
  for (int k = 0; k < 5; ++k) db.word(at::line_walk, k) = static_cast<i16>(1000 + k);
  set_points(db, 10, 10, 10, 10);
  db.draw_colour() = 9;
  draw_line(db, *page);
  EXPECT_TRUE(nonzero_offsets(*page).empty());
  EXPECT_EQ(line_scratch(db), (std::array<i16, 5>{0, 0, 0, 0, 0}));
}

TEST(DrawLine, RunsPastColumn319IntoTheNextRowAndPastTheEndOfThePage) {
  {
    DataBlock db;
    auto page = std::make_unique<Page>();
    set_points(db, 318, 0, 322, 0);
    db.draw_colour() = 5;
    draw_line(db, *page);
    // Offsets 320 and 321 are columns 0 and 1 of row 1.
    EXPECT_EQ(nonzero_offsets(*page), (std::set<u16>{318, 319, 320, 321}));
  }
  {
    // Row 204 lies in the tail; offsets past 65535 continue at 0.
    DataBlock db;
    auto page = std::make_unique<Page>();
    // 204 * 320 + 254 = 65534, so the third pixel is the first to wrap.
    set_points(db, 254, 204, 258, 204);
    db.draw_colour() = 5;
    draw_line(db, *page);
    EXPECT_EQ(nonzero_offsets(*page), (std::set<u16>{65534, 65535, 0, 1}));
  }
}

TEST(DrawLine, DifferencesBeyondSixteenBitsWrapAndStayBounded) {
  {
    // dx = 65535 wraps to -1: a one-pixel step to the left.
    DataBlock db;
    auto page = std::make_unique<Page>();
    set_points(db, -32768, 0, 32767, 0);
    db.draw_colour() = 3;
    draw_line(db, *page);
    // The start x of -32768 in row 0 becomes offset 32768 as an unsigned word.
    EXPECT_EQ(nonzero_offsets(*page), (std::set<u16>{32768}));
    EXPECT_EQ(line_scratch(db), (std::array<i16, 5>{1, 0, 0, -2, -1}));
  }
  {
    // dx = dy = -32768: both distances stay -32768 under 16-bit negation and
    // the major distance counts as 32768 steps, each one straight to the left.
    DataBlock db;
    auto page = std::make_unique<Page>();
    set_points(db, 0, 0, -32768, -32768);
    db.draw_colour() = 3;
    draw_line(db, *page);
    const auto written = nonzero_offsets(*page);
    // Going left from offset 0 wraps to 65535 and ends on 32769 after 32768 pixels; e stays
    // negative because both increments wrap to 0.
    EXPECT_EQ(written.size(), 32768u);
    EXPECT_TRUE(written.count(0));
    EXPECT_TRUE(written.count(32769));
    EXPECT_FALSE(written.count(32768));
    EXPECT_EQ(line_scratch(db), (std::array<i16, 5>{-32768, -32768, 0, 0, -32768}));
  }
}

TEST(DrawWireTriangle, ThreeLinesInOrderAndDirectionLeavingPointsShifted) {
  DataBlock db;
  auto page = std::make_unique<Page>();
  set_points(db, 10, 10, 20, 14, 12, 20);
  db.draw_colour() = 254;
  draw_wire_triangle(db, *page);
  const auto written = nonzero_offsets(*page);

  // The same three lines drawn one by one, each on a page of its own.
  const int lines[3][4] = {{10, 10, 20, 14}, {10, 10, 12, 20}, {20, 14, 12, 20}};
  std::set<u16> expected;
  std::size_t writes = 0;
  for (const auto& l : lines) {
    DataBlock one;
    auto own = std::make_unique<Page>();
    set_points(one, l[0], l[1], l[2], l[3]);
    one.draw_colour() = 254;
    draw_line(one, *own);
    const auto pixels = nonzero_offsets(*own);
    // Added up per page, so a pixel shared by two lines counts twice here but once in expected.
    writes += pixels.size();
    expected.insert(pixels.begin(), pixels.end());
  }
  // The lines are 10, 10 and 8 pixels long. Only (10, 10), where two of them start, is drawn
  // twice, which leaves 27 distinct pixels.
  EXPECT_EQ(writes, 28u);
  EXPECT_EQ(written.size(), 27u);
  EXPECT_EQ(written, expected);
  // Two lines end at point 3 and none starts there, so it stays blank; point 2 is drawn as the
  // start of the third line.
  EXPECT_FALSE(written.count(offset_of(12, 20)));
  EXPECT_TRUE(written.count(offset_of(10, 10)));
  EXPECT_TRUE(written.count(offset_of(20, 14)));

  // Point 2 has moved into the first pair of registers and point 3 into the second, so a caller
  // must set the points again before another draw.
  EXPECT_EQ(db.x1(), 20);
  EXPECT_EQ(db.y1(), 14);
  EXPECT_EQ(db.x2(), 12);
  EXPECT_EQ(db.y2(), 20);
  EXPECT_EQ(db.x3(), 12);
  EXPECT_EQ(db.y3(), 20);
  // The words at 47391 and 47393 are left holding point 2, so the call overwrites reveal_row with
  // its x.
  EXPECT_EQ(db.u16_at(47391), 20);  // shared with reveal_row
  EXPECT_EQ(db.reveal_row(), 20);
  EXPECT_EQ(db.u16_at(47393), 14);
  // The scratch is the last line's: (20, 14) to (12, 20), x-major, 8 long.
  EXPECT_EQ(line_scratch(db), (std::array<i16, 5>{8, 6, 12, -4, 4}));
}

}  // namespace
}  // namespace ag
