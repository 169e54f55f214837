/*
 * Checks trace_edge and flip_frame against expected values worked out by hand or by formula.
 * trace_edge walks the line held in x1, y1, x2 and y2 and leaves, for each column it records, the
 * last row reached there; flip_frame runs that walk and uses the entries as picture columns for
 * 100 screen rows. The block therefore carries everything between the steps: set_line must come
 * before either call, and a walk that is refused leaves the old table in use. The first tests
 * examine the table and the scratch words alone, the later ones the page, the display and flip_row
 * after whole frames.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <vector>

#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

using effects_test::filled_page;
using effects_test::offset_of;
using effects_test::random_page;
using effects_test::zero_block;

// No expected table entry in these tests equals 238, so a byte still holding it was not written by
// the walk.
constexpr u8 kUntouched = 0xEE;

void set_line(DataBlock& db, int x1, int y1, int x2, int y2) {
  db.x1() = static_cast<i16>(x1);
  db.y1() = static_cast<i16>(y1);
  db.x2() = static_cast<i16>(x2);
  db.y2() = static_cast<i16>(y2);
}

// The sentinel covers just the 320 table bytes; the rest of the block stays zero, so a write past
// either end also shows.
std::unique_ptr<DataBlock> block_with_sentinel_table() {
  auto db = zero_block();
  for (int x = 0; x < 320; ++x) (*db)[static_cast<u16>(at::edge_table + x)] = kUntouched;
  return db;
}

std::array<i16, 5> scratch_of(const DataBlock& db) {
  std::array<i16, 5> s{};
  for (int k = 0; k < 5; ++k) s[static_cast<std::size_t>(k)] = db.word(at::line_walk, k);
  return s;
}

// The scratch words follow from the distances: inc1 is twice the smaller one, inc2 is twice the
// smaller minus the larger, and e is inc1 minus the larger. Distances 4 and 2 give 4, -4 and 0.
// Over a whole walk the steps by inc1 and inc2 cancel, so e has the same value before and after
// it.
struct EdgeCase {
  const char* what;
  int x1, y1, x2, y2;
  std::map<int, u8> entries;    // every entry written, with its final value
  std::array<i16, 5> scratch;   // |dx|, |dy|, inc1, inc2, e
};

// The end point itself is not recorded, and when several rows fall in one column the last one
// stays. From (0, 0) to (1, 3) the walk passes (0, 0), (0, 1) and (1, 2), which leaves entry 0 at
// 1 and entry 1 at 2. Entries are single bytes, so rows are kept modulo 256: 300 becomes 44.
const EdgeCase kEdges[] = {
    {"horizontal right", 5, 7, 9, 7, {{5, 7}, {6, 7}, {7, 7}, {8, 7}}, {4, 0, 0, -8, -4}},
    {"horizontal left", 9, 7, 5, 7, {{9, 7}, {8, 7}, {7, 7}, {6, 7}}, {4, 0, 0, -8, -4}},
    {"vertical: one entry written three times", 5, 0, 5, 3, {{5, 2}}, {0, 3, 0, -6, -3}},
    {"vertical up", 5, 3, 5, 0, {{5, 1}}, {0, 3, 0, -6, -3}},
    {"down-right, x major", 10, 10, 14, 12, {{10, 10}, {11, 11}, {12, 11}, {13, 12}}, {4, 2, 4, -4, 0}},
    {"down-right, y major", 0, 0, 1, 3, {{0, 1}, {1, 2}}, {1, 3, 2, -4, -1}},
    {"up-right, x major", 0, 10, 3, 9, {{0, 10}, {1, 10}, {2, 9}}, {3, 1, 2, -4, -1}},
    {"up-right, y major", 0, 10, 1, 7, {{0, 9}, {1, 8}}, {1, 3, 2, -4, -1}},
    {"down-left, x major", 10, 0, 7, 1, {{10, 0}, {9, 0}, {8, 1}}, {3, 1, 2, -4, -1}},
    {"down-left, y major", 10, 0, 9, 3, {{10, 1}, {9, 2}}, {1, 3, 2, -4, -1}},
    {"up-left, x major", 10, 10, 7, 9, {{10, 10}, {9, 10}, {8, 9}}, {3, 1, 2, -4, -1}},
    {"up-left, y major", 10, 10, 9, 7, {{10, 9}, {9, 8}}, {1, 3, 2, -4, -1}},
    {"diagonal up-right", 10, 10, 13, 7, {{10, 10}, {11, 9}, {12, 8}}, {3, 3, 6, 0, 3}},
    {"diagonal down-left", 10, 10, 7, 13, {{10, 10}, {9, 11}, {8, 12}}, {3, 3, 6, 0, 3}},
    {"start y 300 recorded as 44", 3, 300, 6, 300, {{3, 44}, {4, 44}, {5, 44}}, {3, 0, 0, -6, -3}},
    {"y wraps modulo 256 along the walk", 0, 254, 4, 258, {{0, 254}, {1, 255}, {2, 0}, {3, 1}}, {4, 4, 8, 0, 4}},
    {"major distance 400 refused, scratch stored", 0, 0, 400, 10, {}, {400, 10, 20, -780, -380}},
    {"major distance 321 refused", 0, 5, 321, 5, {}, {321, 0, 0, -642, -321}},
    {"wrapped distance 32768 refused", 0, 0, -32768, -32768, {}, {-32768, -32768, 0, 0, -32768}},
    {"coinciding ends record nothing", 5, 5, 5, 5, {}, {0, 0, 0, 0, 0}},
    {"columns left of the table walked, not recorded", -3, 10, 3, 16, {{0, 13}, {1, 14}, {2, 15}}, {6, 6, 12, 0, 6}},
    {"columns right of the table walked, not recorded", 317, 0, 323, 6, {{317, 0}, {318, 1}, {319, 2}}, {6, 6, 12, 0, 6}},
};

TEST(TraceEdge, RecordsTheLinesRowPerColumnAndLeavesTheScratch) {
  for (const auto& c : kEdges) {
    auto db = block_with_sentinel_table();
    set_line(*db, c.x1, c.y1, c.x2, c.y2);
    // Copied after set_line, so the end points are among the bytes the walk must leave alone.
    auto want = db->bytes();
    for (const auto& [x, v] : c.entries) want[static_cast<std::size_t>(at::edge_table + x)] = v;
    for (int k = 0; k < 5; ++k) {
      const auto w = static_cast<u16>(c.scratch[static_cast<std::size_t>(k)]);
      // The scratch words lie in the block low byte first.
      want[static_cast<std::size_t>(at::line_walk + 2 * k)] = static_cast<u8>(w);
      want[static_cast<std::size_t>(at::line_walk + 2 * k + 1)] = static_cast<u8>(w >> 8);
    }
    trace_edge(*db);
    EXPECT_EQ(scratch_of(*db), c.scratch) << c.what;
    // The whole block is compared, not just the table, so that a stray write from a column outside
    // 0 to 319 is caught.
    for (int o = 0; o < 65536; ++o)
      ASSERT_EQ(db->bytes()[static_cast<std::size_t>(o)], want[static_cast<std::size_t>(o)])
          << c.what << ": offset " << o << " (table entry " << o - at::edge_table << ")";
  }
}

TEST(TraceEdge, WalksOf320StepsFillTheWholeTable) {
  auto db = block_with_sentinel_table();
  // 320 is the longest walk accepted. It records columns 0 to 319 and stops before its end point
  // at column 320, whose entry would fall on the byte after the table.
  set_line(*db, 0, 9, 320, 9);
  trace_edge(*db);
  for (int x = 0; x < 320; ++x) ASSERT_EQ((*db)[static_cast<u16>(at::edge_table + x)], 9) << x;
  EXPECT_EQ(db->hot_rows_off(), 0) << "the byte past the table is not reached";
  EXPECT_EQ(scratch_of(*db), (std::array<i16, 5>{320, 0, 0, -640, -320}));
}

// The card-flip line from (0, 0) to (w, 125): entry c ends as the smaller of
// 124 and ceil((2c + 1) * 125 / (2w)) - 1 for every c below w.
TEST(TraceEdge, CardFlipLineSamplesEvenly) {
  for (int w = 1; w <= 124; ++w) {
    auto db = block_with_sentinel_table();
    set_line(*db, 0, 0, w, 125);
    trace_edge(*db);
    for (int c = 0; c < w; ++c) {
      // The integer form of the ceiling: width 2 gives (125 + 3) / 4 - 1 = 31 for column 0 and
      // (375 + 3) / 4 - 1 = 93 for column 1.
      const int num = (2 * c + 1) * 125;
      const int den = 2 * w;
      const int want = std::min(124, (num + den - 1) / den - 1);
      ASSERT_EQ((*db)[static_cast<u16>(at::edge_table + c)], want) << "width " << w << " column " << c;
    }
    // Column w is left out because the walk may reach it before its last row: at width 2, rows 94
    // to 124 all fall in column 2, while at width 124 column 124 is never reached.
    for (int c = w + 1; c < 320; ++c)
      ASSERT_EQ((*db)[static_cast<u16>(at::edge_table + c)], kUntouched) << "width " << w << " column " << c;
  }
}

// Card picture whose byte at row v, column c is c + 1, so the colour on the
// screen names the picture column (0 stays the cleared background).
std::unique_ptr<DataBlock> block_with_column_picture() {
  // Every picture row is alike here, so these tests pin down columns; the row order has a test of
  // its own.
  auto db = zero_block();
  db->flip_left() = 195;
  db->flip_width() = 125;
  for (int v = 0; v < 100; ++v)
    for (int c = 0; c < 125; ++c) (*db)[static_cast<u16>(at::flip_picture_a + v * 125 + c)] = static_cast<u8>(c + 1);
  return db;
}

struct WidthCase {
  int width;
  std::vector<int> columns;  // picture column shown at screen columns 195, 196, ...
};

// At width 62 the line moves just over two rows per column, and the last row in column c is 2c +
// 1.
std::vector<int> odd_columns() {
  std::vector<int> v;
  for (int c = 1; c <= 123; c += 2) v.push_back(c);
  return v;
}

// At width 124 the line has one row more than it has column steps. Rows 62 and 63 both fall in
// column 62, where 63 overwrites 62, so picture column 62 is the one dropped.
std::vector<int> all_but_62() {
  std::vector<int> v;
  for (int c = 0; c <= 124; ++c)
    if (c != 62) v.push_back(c);
  return v;
}

TEST(FlipFrame, SqueezedWidthsShowTheExpectedPictureColumns) {
  const WidthCase cases[] = {
      {1, {62}}, {2, {31, 93}}, {3, {20, 62, 104}}, {62, odd_columns()}, {124, all_but_62()},
  };
  for (const auto& wc : cases) {
    // The lists are indexed by screen column below, so a list shorter than the width would be read
    // past its end.
    ASSERT_EQ(static_cast<int>(wc.columns.size()), wc.width);
    auto db = block_with_column_picture();
    set_line(*db, 0, 0, wc.width, 125);
    // Random contents show that the visible part is cleared before drawing and that the tail from
    // 64000 on is kept.
    auto back = random_page(wc.width);
    const auto tail_before = back->bytes();
    Display display;
    flip_frame(*db, *back, display);

    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        int want = 0;
        // The stored colour is the picture column plus one.
        if (y >= 100 && x >= 195 && x < 195 + wc.width) want = wc.columns[static_cast<std::size_t>(x - 195)] + 1;
        ASSERT_EQ((*back)[offset_of(x, y)], want) << "width " << wc.width << " x " << x << " y " << y;
      }
    for (int o = 64000; o < 65536; ++o) ASSERT_EQ((*back)[static_cast<u16>(o)], tail_before[static_cast<std::size_t>(o)]);
    EXPECT_EQ(db->flip_row(), 100) << "width " << wc.width;
  }
}

TEST(FlipFrame, PictureRowVLandsOnScreenRow100PlusV) {
  auto db = zero_block();
  db->flip_left() = 195;
  db->flip_width() = 125;
  for (int v = 0; v < 100; ++v)
    for (int c = 0; c < 125; ++c) (*db)[static_cast<u16>(at::flip_picture_a + v * 125 + c)] = static_cast<u8>(v + 1);
  // Each row has a single colour, so the width of 40 does not affect what is expected.
  set_line(*db, 0, 0, 40, 125);
  auto back = filled_page(0);
  Display display;
  flip_frame(*db, *back, display);
  for (int v = 0; v < 100; ++v)
    for (int c = 0; c < 40; ++c) ASSERT_EQ((*back)[offset_of(195 + c, 100 + v)], v + 1) << "row " << v;
}

TEST(FlipFrame, PresentsThePreviousFrameBeforeDrawing) {
  auto db = block_with_column_picture();
  set_line(*db, 0, 0, 3, 125);
  auto back = random_page(8);
  const auto composed_before = back->bytes();
  Display display;
  flip_frame(*db, *back, display);
  for (int o = 0; o < 64000; ++o)
    ASSERT_EQ(display.screen()[static_cast<std::size_t>(o)], composed_before[static_cast<std::size_t>(o)]) << o;

  // The next call shows the frame the first one drew.
  const auto drawn = back->bytes();
  // The new width applies to the frame drawn in this call, while the display receives the one of
  // width 3.
  set_line(*db, 0, 0, 2, 125);
  flip_frame(*db, *back, display);
  for (int o = 0; o < 64000; ++o)
    ASSERT_EQ(display.screen()[static_cast<std::size_t>(o)], drawn[static_cast<std::size_t>(o)]) << o;
  // Width 3 shows picture column 20 first, and its colour is 21.
  EXPECT_EQ(display.screen()[offset_of(195, 150)], 21);
}

TEST(FlipFrame, WidthZeroOrBelowDrawsNothing) {
  for (int width : {0, -1, -300}) {
    auto db = block_with_column_picture();
    // A negative width still gives a line to walk, but no column is drawn. The row counter runs to
    // 100 all the same.
    set_line(*db, 0, 0, width, 125);
    auto back = random_page(9);
    Display display;
    flip_frame(*db, *back, display);
    for (int o = 0; o < 64000; ++o) ASSERT_EQ((*back)[static_cast<u16>(o)], 0) << "width " << width << " offset " << o;
    EXPECT_EQ(db->flip_row(), 100);
  }
}

TEST(FlipFrame, EntriesPastThePictureRowReadOnInTheBlock) {
  auto db = zero_block();
  db->flip_left() = 195;
  db->flip_width() = 125;
  std::mt19937 rng(31);
  // The furthest read is row 99 with entry 255, at 99 * 125 + 255 = 12630, well inside the filled
  // range.
  for (int o = at::flip_picture_a; o < at::flip_picture_a + 12500 + 400; ++o) (*db)[static_cast<u16>(o)] = static_cast<u8>(rng());
  // A walk that is refused keeps these entries.
  (*db)[at::edge_table + 0] = 124;
  (*db)[at::edge_table + 1] = 125;
  (*db)[at::edge_table + 2] = 255;
  // The distance of 1000 is beyond 320, so the walk is refused and the planted entries reach the
  // drawing.
  set_line(*db, 0, 0, 3, 1000);
  auto back = filled_page(0);
  Display display;
  flip_frame(*db, *back, display);
  // Entries are added to the row's start without a limit at 125: 125 lands on column 0 of the next
  // row, and 255 = 2 * 125 + 5 on column 5 two rows down.
  auto picture = [&](int row, int col) { return (*db)[static_cast<u16>(at::flip_picture_a + row * 125 + col)]; };
  for (int v = 0; v < 100; ++v) {
    EXPECT_EQ((*back)[offset_of(195, 100 + v)], picture(v, 124)) << v;
    EXPECT_EQ((*back)[offset_of(196, 100 + v)], picture(v + 1, 0)) << v;
    EXPECT_EQ((*back)[offset_of(197, 100 + v)], picture(v + 2, 5)) << v;
  }
  EXPECT_EQ((*db)[at::edge_table + 0], 124);
}

TEST(FlipFrame, WidthBeyondTheTableDraws320ColumnsWrappingIntoTheTail) {
  auto db = block_with_column_picture();
  // The remainder keeps each entry inside its own picture row, so the expected colour depends on
  // the column alone.
  for (int x = 0; x < 320; ++x) (*db)[static_cast<u16>(at::edge_table + x)] = static_cast<u8>(x % 125);
  set_line(*db, 0, 0, 1000, 0);  // major distance 1000: refused, table kept
  auto back = random_page(12);
  const auto before = back->bytes();
  Display display;
  flip_frame(*db, *back, display);
  const int first = offset_of(195, 100);
  const int last = 199 * 320 + 195 + 319;  // 64194, in the tail
  for (int o = 0; o < 65536; ++o) {
    if (o >= first && o <= last) {
      // Rows of 320 columns follow each other without a gap from the first offset, so the
      // remainder gives the column even where a row runs on into the next screen line.
      const int c = (o - first) % 320;
      ASSERT_EQ((*back)[static_cast<u16>(o)], c % 125 + 1) << o;
    } else if (o < 64000) {
      ASSERT_EQ((*back)[static_cast<u16>(o)], 0) << o;
    } else {
      // Beyond the last drawn byte the tail is neither cleared nor drawn.
      ASSERT_EQ((*back)[static_cast<u16>(o)], before[static_cast<std::size_t>(o)]) << o;
    }
  }
}

}  // namespace
}  // namespace ag
