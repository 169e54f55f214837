#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mesh/mesh.h"
#include "mesh_fixture.h"

namespace ag {
namespace {

using mesh_test::nonzero_offsets;
using mesh_test::offset_of;
using mesh_test::set_points;

constexpr i16 kUntouched = -1234;  // marks table entries a call must not write

void mark_tables(DataBlock& db) {
  for (int k = 0; k < 320; ++k) {
    db.word(at::left_edges, k) = kUntouched;
    db.word(at::right_edges, k) = kUntouched;
  }
}

std::vector<i16> recorded(const DataBlock& db, u16 table) {
  std::vector<i16> out;
  for (int k = 0; k < 320 && db.word(table, k) != kUntouched; ++k) out.push_back(db.word(table, k));
  // Nothing past the first untouched entry was written either.
  for (int k = static_cast<int>(out.size()); k < 320; ++k) EXPECT_EQ(db.word(table, k), kUntouched) << k;
  return out;
}

// The filler's scratch words, by name.
struct Scratch {
  i16 e, inc1, dy, inc2, adx, x_major, x_step, minor_x_step, lo, hi;
  friend bool operator==(const Scratch&, const Scratch&) = default;
};

Scratch scratch(const DataBlock& db) {
  return {db.i16_at(47403), db.i16_at(47409), db.i16_at(47411), db.i16_at(47413), db.i16_at(47415),
          db.i16_at(47417), db.i16_at(48699), db.i16_at(48701), db.i16_at(48703), db.i16_at(48705)};
}

std::ostream& operator<<(std::ostream& os, const Scratch& s) {
  return os << "e " << s.e << " inc1 " << s.inc1 << " dy " << s.dy << " inc2 " << s.inc2 << " |dx| " << s.adx
            << " x-major " << s.x_major << " steps " << s.x_step << "," << s.minor_x_step << " lo " << s.lo
            << " hi " << s.hi;
}

struct Span {
  int y, first, last;  // pixels first..last of row y
};

std::set<u16> span_offsets(const std::vector<Span>& spans) {
  std::set<u16> out;
  for (const auto& s : spans)
    for (int x = s.first; x <= s.last; ++x) out.insert(offset_of(x, s.y));
  return out;
}

struct FillCase {
  const char* what;
  int x1, y1, x2, y2, x3, y3;
  std::vector<Span> spans;  // every pixel that becomes 60 (colour 120 over 0)
  std::vector<i16> right, left;
  Scratch scratch;
};

const FillCase kFills[] = {
    {"level top (10,10) (20,10) (15,20)",
     10, 10, 20, 10, 15, 20,
     {{11, 10, 21}, {12, 11, 20}, {13, 11, 20}, {14, 12, 19}, {15, 12, 19},
      {16, 13, 18}, {17, 13, 18}, {18, 14, 17}, {19, 14, 17}},
     {10, 20, 19, 19, 18, 18, 17, 17, 16, 16},
     {10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15},
     {0, 10, 10, -10, 5, 0, 0, 1, 14, 16}},
    {"point 2 left of the long edge (20,10) (10,14) (22,16)",
     20, 10, 10, 14, 22, 16,
     {{11, 18, 21}, {12, 16, 22}, {13, 13, 22}, {14, 11, 22}, {15, 14, 23}},
     {20, 18, 16, 13, 11, 14, 20},
     {20, 20, 21, 21, 21, 22, 22},
     {-2, 4, 6, -8, 2, 0, 0, 1, 14, 22}},
    {"flat line (10,10) (20,10) (30,10)",
     10, 10, 20, 10, 30, 10,
     {},
     {10},
     {10, 30},
     {-20, 0, 0, -40, 20, 1, 1, 0, 0, 0}},
};

TEST(FillGlassTriangle, RowsTablesAndScratchOfSmallTriangles) {
  for (const auto& c : kFills) {
    DataBlock db;
    auto page = std::make_unique<Page>();
    mark_tables(db);
    set_points(db, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
    db.draw_colour() = 120;
    fill_glass_triangle(db, *page);
    EXPECT_EQ(nonzero_offsets(*page), span_offsets(c.spans)) << c.what;
    for (u16 o : nonzero_offsets(*page)) EXPECT_EQ((*page)[o], 60) << c.what << " at " << o;
    EXPECT_EQ(recorded(db, at::right_edges), c.right) << c.what;
    EXPECT_EQ(recorded(db, at::left_edges), c.left) << c.what;
    EXPECT_EQ(scratch(db), c.scratch) << c.what;
  }
}

TEST(FillGlassTriangle, ShortEdgesShareOneSequenceAndTheLongEdgeEndsOnX3) {
  // (100, 50), (130, 70), (90, 80) over zeros with colour 120.
  DataBlock db;
  auto page = std::make_unique<Page>();
  mark_tables(db);
  set_points(db, 100, 50, 130, 70, 90, 80);
  db.draw_colour() = 120;
  fill_glass_triangle(db, *page);

  const auto right = recorded(db, at::right_edges);
  const auto left = recorded(db, at::left_edges);
  ASSERT_EQ(right.size(), 31u);  // rows 50..80
  ASSERT_EQ(left.size(), 31u);   // rows 50..79, then x3
  // To (130, 70): two rows every three columns; then on to (90, 80): a row
  // every four columns, the row of point 2 already taken.
  EXPECT_EQ(right, (std::vector<i16>{100, 101, 103, 104, 106, 107, 109, 110, 112, 113, 115,
                                     116, 118, 119, 121, 122, 124, 125, 127, 128, 130, 127,
                                     123, 119, 115, 111, 107, 103, 99,  95,  91}));
  // The long edge moves one column left every third row, starting at row 51.
  std::vector<i16> long_edge{100, 100};
  for (int j = 1; j <= 9; ++j) long_edge.insert(long_edge.end(), 3, static_cast<i16>(100 - j));
  long_edge.push_back(90);
  long_edge.push_back(90);
  EXPECT_EQ(left, long_edge);

  auto row = [&](int y) {
    std::vector<int> xs;
    for (int x = 0; x < 320; ++x)
      if ((*page)[offset_of(x, y)] != 0) xs.push_back(x);
    return xs;
  };
  EXPECT_TRUE(row(50).empty());
  EXPECT_EQ(row(51), (std::vector<int>{100}));
  EXPECT_EQ(row(52), (std::vector<int>{99, 100, 101, 102, 103, 104}));
  EXPECT_TRUE(row(80).empty());
  // Each covered row is one run from its smaller entry to two past the larger
  // one (or the single pixel of a width-1 row).
  for (int k = 1; k < 30; ++k) {
    const int lo = std::min(left[k], right[k]);
    const int hi = std::max(left[k], right[k]);
    std::vector<int> want;
    for (int x = lo; x <= (hi - lo == 1 ? lo : hi + 1); ++x) want.push_back(x);
    if (hi == lo) want.clear();
    EXPECT_EQ(row(50 + k), want) << "row " << 50 + k;
  }
  EXPECT_EQ(nonzero_offsets(*page).size(), [&] {
    std::size_t n = 0;
    for (int y = 50; y <= 80; ++y) n += row(y).size();
    return n;
  }());
  // Long edge: y-major, dy 30, |dx| 10, x steps 0 and -1.
  // Row 79 is the last row: entries 90 and 95.
  EXPECT_EQ(scratch(db), (Scratch{-10, 20, 30, -40, 10, 0, 0, -1, 90, 95}));
}

TEST(FillGlassTriangle, SpanBlendsUpToHiThenCopiesTheLastValueTwice) {
  // (40, 100), (49, 102), (40, 102): row 101 has the entries 40 and 43.
  struct Case {
    u8 at42;
    u8 expect40, expect42;
  };
  for (const Case c : {Case{0, 60, 60}, Case{100, 60, 110}}) {
    DataBlock db;
    auto page = std::make_unique<Page>();
    (*page)[offset_of(42, 101)] = c.at42;
    (*page)[offset_of(43, 101)] = 7;
    (*page)[offset_of(44, 101)] = 250;
    set_points(db, 40, 100, 49, 102, 40, 102);
    db.draw_colour() = 120;
    fill_glass_triangle(db, *page);
    EXPECT_EQ(db.i16_at(48703), 40);
    EXPECT_EQ(db.i16_at(48705), 43);
    EXPECT_EQ((*page)[offset_of(40, 101)], c.expect40);
    EXPECT_EQ((*page)[offset_of(41, 101)], c.expect40);
    EXPECT_EQ((*page)[offset_of(42, 101)], c.expect42);
    EXPECT_EQ((*page)[offset_of(43, 101)], c.expect42);
    EXPECT_EQ((*page)[offset_of(44, 101)], c.expect42);
    EXPECT_EQ((*page)[offset_of(45, 101)], 0);
    EXPECT_EQ((*page)[offset_of(39, 101)], 0);
  }
}

TEST(FillGlassTriangle, BlendIsTheMeanOfOldPixelAndTheWholeColourWord) {
  // (40, 0), (43, 2), (40, 2): row 1 has the entries 40 and 41, one pixel.
  struct Case {
    u8 old;
    u16 colour;
    u8 expect;
  };
  const Case cases[] = {
      {0, 120, 60}, {60, 120, 90}, {255, 120, 187}, {0, 125, 62},
      // Above 256 the same 16-bit sum is halved and cut to its low byte.
      {0, 300, 150}, {255, 300, 21}, {1, 65535, 0}, {0, 65535, 255},
  };
  for (const auto& c : cases) {
    DataBlock db;
    auto page = std::make_unique<Page>();
    (*page)[offset_of(40, 1)] = c.old;
    set_points(db, 40, 0, 43, 2, 40, 2);
    db.draw_colour() = c.colour;
    fill_glass_triangle(db, *page);
    EXPECT_EQ((*page)[offset_of(40, 1)], c.expect) << int{c.old} << " + " << c.colour;
    EXPECT_EQ(nonzero_offsets(*page).size(), c.expect == 0 ? 0u : 1u);
  }
}

TEST(FillGlassTriangle, SortsByYAndLeavesTheRegistersSorted) {
  struct Case {
    int in[6];
    int out[6];
  };
  const Case cases[] = {
      {{0, 5, 1, 5, 2, 3}, {2, 3, 1, 5, 0, 5}},  // equal y need not keep their order
      {{1, 10, 2, 20, 3, 30}, {1, 10, 2, 20, 3, 30}},
      {{3, 30, 2, 20, 1, 10}, {1, 10, 2, 20, 3, 30}},
      {{2, 20, 1, 10, 3, 30}, {1, 10, 2, 20, 3, 30}},
      {{2, 20, 3, 30, 1, 10}, {1, 10, 2, 20, 3, 30}},
      {{3, 30, 1, 10, 2, 20}, {1, 10, 2, 20, 3, 30}},
      {{1, 10, 3, 30, 2, 20}, {1, 10, 2, 20, 3, 30}},
      {{7, -5, 8, 5, 9, -6}, {9, -6, 7, -5, 8, 5}},  // signed comparison
  };
  for (const auto& c : cases) {
    DataBlock db;
    auto page = std::make_unique<Page>();
    set_points(db, c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5]);
    fill_glass_triangle(db, *page);
    const int got[6] = {db.x1(), db.y1(), db.x2(), db.y2(), db.x3(), db.y3()};
    EXPECT_EQ(std::vector<int>(got, got + 6), std::vector<int>(c.out, c.out + 6));
  }
}

TEST(FillGlassTriangle, AWalkWithoutLengthStopsTheFiller) {
  {
    // Points 1 and 2 equal: nothing recorded, nothing drawn; the x-major flag
    // keeps its value, the other walk words are those of the empty walk.
    DataBlock db;
    auto page = std::make_unique<Page>();
    mark_tables(db);
    db.i16_at(47417) = 7;
    db.i16_at(48703) = 11;
    db.i16_at(48705) = 12;
    set_points(db, 10, 10, 10, 10, 15, 20);
    db.draw_colour() = 120;
    fill_glass_triangle(db, *page);
    EXPECT_TRUE(nonzero_offsets(*page).empty());
    EXPECT_TRUE(recorded(db, at::right_edges).empty());
    EXPECT_TRUE(recorded(db, at::left_edges).empty());
    EXPECT_EQ(scratch(db), (Scratch{0, 0, 0, 0, 0, 7, 1, 0, 11, 12}));
  }
  {
    // Points 2 and 3 equal: the first walk runs and records, the second one
    // (from point 2, so its x direction is -1) stops everything.
    DataBlock db;
    auto page = std::make_unique<Page>();
    mark_tables(db);
    set_points(db, 10, 10, 30, 15, 30, 15);
    db.draw_colour() = 120;
    fill_glass_triangle(db, *page);
    EXPECT_TRUE(nonzero_offsets(*page).empty());
    const auto right = recorded(db, at::right_edges);
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(right.front(), 10);
    EXPECT_TRUE(recorded(db, at::left_edges).empty());
    EXPECT_EQ(scratch(db), (Scratch{0, 0, 0, 0, 0, 1, -1, 0, 0, 0}));
  }
}

TEST(FillGlassTriangle, TallTrianglesRecordAndDrawAtMostOneTableOfRows) {
  // 600 rows tall: each table takes its first 320 entries and nothing past
  // them is written; only the first 320 rows are drawn.
  DataBlock db;
  auto page = std::make_unique<Page>();
  db.angle_b() = 0xCAFE;                         // just past right_edges' scratch
  db.u16_at(at::row_offsets_copy) = 0xBEEF;
  set_points(db, 10, 0, 30, 300, 10, 600);
  db.draw_colour() = 120;
  fill_glass_triangle(db, *page);
  EXPECT_EQ(db.angle_b(), 0xCAFE);
  EXPECT_EQ(db.u16_at(at::row_offsets_copy), 0xBEEF);
  // The long edge did not run on into right_edges.
  EXPECT_EQ(db.word(at::right_edges, 0), 10);
  EXPECT_EQ(db.word(at::right_edges, 100), 17);
  EXPECT_EQ(db.word(at::right_edges, 319), 29);
  EXPECT_EQ(db.word(at::left_edges, 319), 10);
  EXPECT_EQ(db.i16_at(48703), 10);  // lo, hi of row 319
  EXPECT_EQ(db.i16_at(48705), 29);
  // Rows from 205 on wrap to 64 columns further right, 205 rows up: row 319
  // lands on row 114 at column 74. A drawn row 320 or later would show in
  // columns 64 and up of rows 115 onwards.
  EXPECT_NE((*page)[offset_of(74, 114)], 0);
  for (int y = 115; y < 205; ++y)
    for (int x = 64; x < 320; ++x) ASSERT_EQ((*page)[offset_of(x, y)], 0) << x << "," << y;
}

TEST(FillGlassTriangle, DifferencesBeyondSixteenBitsWrap) {
  // From y -30000 to y 30000 the long edge's dy of 60000 wraps to -5536; its
  // walk is then x-major with no length, which stops the filler before any
  // row. The short edges have run and recorded only their first 320 rows.
  DataBlock db;
  auto page = std::make_unique<Page>();
  mark_tables(db);
  db.angle_b() = 0xCAFE;
  set_points(db, 0, -30000, 10, 0, 0, 30000);
  db.draw_colour() = 120;
  fill_glass_triangle(db, *page);
  EXPECT_TRUE(nonzero_offsets(*page).empty());
  EXPECT_EQ(recorded(db, at::right_edges).size(), 320u);
  EXPECT_TRUE(recorded(db, at::left_edges).empty());
  EXPECT_EQ(db.angle_b(), 0xCAFE);
  EXPECT_EQ(db.i16_at(47411), -5536);  // dy of the long edge
  EXPECT_EQ(db.i16_at(47417), 0);      // the y-major short edge before it
}

}  // namespace
}  // namespace ag
