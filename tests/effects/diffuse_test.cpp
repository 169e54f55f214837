/*
 * Checks the heat filter, which replaces each cell of a run by the mean of its left, right, upper
 * and lower neighbours, against a reference and against values worked out by hand. The filter
 * works in place in ascending order, so left and upper neighbours are already new while right and
 * lower ones are still old. With hot rows on, 320 bytes of 200 go at heat_start, the run follows
 * them, and a second hot row is written after the run. Offsets wrap at 65536, so the page is one
 * closed line.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

using effects_test::copy_of;
using effects_test::reference_diffuse;
using effects_test::filled_page;
using effects_test::offset_of;
using effects_test::random_page;
using effects_test::zero_block;
using effects_test::zero_page;

// A work_count of 0 stands for 65536 cells; a count of 65536 turns into 0 in the cast and so means
// the same.
void set_run(DataBlock& db, int heat_start, int work_count, int hot_rows_off) {
  db.heat_start() = static_cast<u16>(heat_start);
  db.work_count() = static_cast<u16>(work_count);
  db.hot_rows_off() = static_cast<u8>(hot_rows_off);
}

// First offset at which two pages differ, or -1.
int first_difference(const Page& a, const Page& b) {
  for (int o = 0; o < 65536; ++o)
    if (a[static_cast<u16>(o)] != b[static_cast<u16>(o)]) return o;
  return -1;
}

struct RunCase {
  const char* what;
  int heat_start, work_count, hot_rows_off;
};

// Offsets 320 to 65215 have both vertical neighbours inside the page without wrapping, as 65215 +
// 320 = 65535. The runs of two cells at 319 and 65215 step across those limits.
const RunCase kRuns[] = {
    {"whole page, hot rows off", 16000, 0, 1},
    {"whole page, hot rows on (second lands on the first)", 16000, 0, 0},
    {"whole page from offset 0", 0, 0, 0},
    {"whole page from the last offset", 65535, 0, 1},
    {"Bolts band: rows 2..199, second hot row in the tail", 320, 63360, 0},
    {"run wrapping past 65535", 65000, 1000, 0},
    {"hot row itself wrapping", 65300, 100, 0},
    {"cells whose lower neighbours wrap", 65216, 640, 1},
    {"the tail alone", 64000, 1536, 1},
    {"one cell short of the whole page", 100, 65535, 0},
    {"cells whose upper neighbours wrap", 1, 639, 1},
    {"across the start of the unwrapped region", 319, 2, 1},
    {"single cell at the first unwrapped offset", 320, 1, 1},
    {"across the end of the unwrapped region", 65215, 2, 1},
    {"hot_rows_off 2, long run mid-row", 12345, 50000, 2},
    {"short run inside one row", 20010, 17, 1},
};

TEST(Diffuse, MatchesTheSerialDefinitionOnRandomPages) {
  unsigned seed = 1;
  for (const auto& c : kRuns) {
    auto page = random_page(seed++);
    auto want = copy_of(*page);
    auto db = zero_block();
    set_run(*db, c.heat_start, c.work_count, c.hot_rows_off);
    auto want_db = std::make_unique<DataBlock>(*db);
    diffuse(*db, *page);
    reference_diffuse(*want_db, *want);
    EXPECT_EQ(first_difference(*page, *want), -1) << c.what;
    // The count is used up, so a caller has to set it before each call: left at 0 it would ask for
    // the whole page.
    EXPECT_EQ(db->work_count(), 0) << c.what;
    EXPECT_EQ(db->bytes(), want_db->bytes()) << c.what << ": only work_count changes";
  }
}

TEST(Diffuse, MatchesTheSerialDefinitionForRandomRuns) {
  std::mt19937 rng(4242);
  for (int i = 0; i < 60; ++i) {
    const int start = static_cast<int>(rng() % 65536);
    // Lengths of every size, weighted towards the ends of the range.
    int count = static_cast<int>(rng() % 65536);
    if (i % 4 == 1) count = static_cast<int>(rng() % 700);
    // Gives 64837 to 65536; the top value becomes 0 in set_run, the whole page.
    if (i % 4 == 2) count = 65536 - static_cast<int>(rng() % 700);
    const int hot = static_cast<int>(rng() % 3);
    auto page = random_page(1000u + static_cast<unsigned>(i));
    auto want = copy_of(*page);
    auto db = zero_block();
    set_run(*db, start, count, hot);
    auto want_db = std::make_unique<DataBlock>(*db);
    diffuse(*db, *page);
    reference_diffuse(*want_db, *want);
    ASSERT_EQ(first_difference(*page, *want), -1)
        << "heat_start " << start << " work_count " << count << " hot_rows_off " << hot;
  }
}

TEST(Diffuse, HotRowBandFromAZeroPage) {
  auto page = zero_page();
  auto db = zero_block();
  set_run(*db, 320, 640, 0);
  diffuse(*db, *page);

  std::vector<u8> want(65536, 0);
  for (int o = 320; o < 640; ++o) want[o] = 200;
  // The hot row puts 200 above each cell, and its last byte, offset 639, is the left neighbour of
  // the first: (200 + 200) / 4 = 100, then (100 + 200) / 4 = 75, 68, 67, and 66 from there on,
  // since (66 + 200) / 4 is again 66.
  const u8 row2[] = {100, 75, 68, 67};
  for (int x = 0; x < 320; ++x) want[640 + x] = x < 4 ? row2[x] : 66;
  // The first cell has 66, the end of the row before, on its left and 100 above: 166 / 4 = 41. The
  // 0 below it shows that the second hot row is not yet written; 200 there would give 91.
  const u8 row3[] = {41, 29, 24};
  for (int x = 0; x < 320; ++x) want[960 + x] = x < 3 ? row3[x] : 22;
  for (int o = 1280; o < 1600; ++o) want[o] = 200;

  for (int o = 0; o < 65536; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], want[o]) << "offset " << o;
  EXPECT_EQ(db->work_count(), 0);
  EXPECT_EQ(db->heat_start(), 320);
}

TEST(Diffuse, SinglePixelSpreadsRightAndDownOverAWholePageRun) {
  auto page = zero_page();
  (*page)[offset_of(160, 100)] = 255;
  auto db = zero_block();
  set_run(*db, 16000, 0, 1);
  diffuse(*db, *page);

  std::map<u16, u8> want;
  // Row 99 is filtered before the pixel's own row, so cell 160 reads the old 255 below it: 255 / 4
  // = 63, and 63 / 4 = 15, 15 / 4 = 3 carry on to the right.
  const u8 row99[] = {63, 15, 3};  // columns 160..162
  for (int i = 0; i < 3; ++i) want[offset_of(160 + i, 99)] = row99[i];
  // At (159, 100) the old 255 on the right gives 63. A cell's own value does not count, so (160,
  // 100) becomes (63 + 63) / 4 = 31 from its new left and upper neighbours, then (31 + 15) / 4 =
  // 11 follows.
  const u8 rows[3][4] = {{63, 31, 11, 3}, {15, 11, 5, 2}, {3, 3, 2, 1}};  // columns 159..162
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 4; ++i) want[offset_of(159 + i, 100 + r)] = rows[r][i];

  for (int o = 0; o < 65536; ++o) {
    const auto it = want.find(static_cast<u16>(o));
    const u8 expected = it == want.end() ? 0 : it->second;
    ASSERT_EQ((*page)[static_cast<u16>(o)], expected) << "x " << o % 320 << " y " << o / 320;
  }
  EXPECT_EQ(db->work_count(), 0);
}

TEST(Diffuse, SecondHotRowOfTheBoltsBandLiesInTheTail) {
  auto page = random_page(77);
  const auto before = copy_of(*page);
  auto db = zero_block();
  // The run covers 640 to 63999, so the second hot row starts at 64000, just past row 199.
  set_run(*db, 320, 63360, 0);
  diffuse(*db, *page);
  for (int o = 0; o < 320; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], (*before)[static_cast<u16>(o)]) << o;
  for (int o = 320; o < 640; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], 200) << o;
  for (int o = 64000; o < 64320; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], 200) << o;
  for (int o = 64320; o < 65536; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], (*before)[static_cast<u16>(o)]) << o;
}

TEST(Diffuse, OnlyHotRowsOffOneSwitchesTheHotRowsOff) {
  auto base = random_page(5);
  std::unique_ptr<Page> results[3];
  for (int flag = 0; flag < 3; ++flag) {
    results[flag] = copy_of(*base);
    auto db = zero_block();
    set_run(*db, 1000, 5000, flag);
    diffuse(*db, *results[flag]);
    EXPECT_EQ(db->hot_rows_off(), flag) << "the flag is left as it was";
  }
  // Flags 0 and 2 must give the same page, with the run at 1320 to 6319 between the two hot rows.
  EXPECT_EQ(first_difference(*results[0], *results[2]), -1);
  for (int o = 1000; o < 1320; ++o) EXPECT_EQ((*results[2])[static_cast<u16>(o)], 200) << o;
  for (int o = 6320; o < 6640; ++o) EXPECT_EQ((*results[2])[static_cast<u16>(o)], 200) << o;
  // Without hot rows the run itself starts at heat_start and nothing follows it.
  EXPECT_EQ((*results[1])[999], (*base)[999]);
  for (int o = 6000; o < 6640; ++o) EXPECT_EQ((*results[1])[static_cast<u16>(o)], (*base)[static_cast<u16>(o)]) << o;
}

TEST(Diffuse, RunStartingMidRowLaysHotRowsAcrossTwoRows) {
  auto page = filled_page(7);
  auto db = zero_block();
  set_run(*db, 100, 320, 0);
  diffuse(*db, *page);
  EXPECT_EQ((*page)[99], 7);
  for (int o = 100; o < 420; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], 200) << o;
  // First cell: hot row byte on the left (200), old 7 on the right, the hot
  // row above it at offset 100 and old 7 below: (200 + 7 + 200 + 7) / 4.
  EXPECT_EQ((*page)[420], 103);
  // Offset 740 lies right below cell 420, which still read the old 7 there; had this row been
  // written first, the cell would be (200 + 7 + 200 + 200) / 4 = 151.
  for (int o = 740; o < 1060; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], 200) << o;
  EXPECT_EQ((*page)[1060], 7);
}

TEST(Diffuse, UniformPagesStayUniform) {
  for (int v : {0, 1, 77, 200, 255}) {
    auto page = filled_page(static_cast<u8>(v));
    auto db = zero_block();
    set_run(*db, 16000, 0, 1);
    diffuse(*db, *page);
    for (int o = 0; o < 65536; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], v) << "value " << v << " offset " << o;
  }
}

struct CellCase {
  const char* what;
  u8 left, right, up, down, self, diagonals;
  u8 result;
};

const CellCase kCells[] = {
    {"fraction dropped: 1, 1, 1, 0", 1, 1, 1, 0, 0, 0, 0},
    {"all four 1", 1, 1, 1, 1, 0, 0, 1},
    {"left only", 255, 0, 0, 0, 0, 0, 63},
    {"right only", 0, 255, 0, 0, 0, 0, 63},
    {"upper only", 0, 0, 255, 0, 0, 0, 63},
    {"lower only", 0, 0, 0, 255, 0, 0, 63},
    {"own value and diagonals do not enter", 0, 0, 0, 0, 255, 255, 0},
    {"mixed: 4 + 40 + 100 + 200", 4, 40, 100, 200, 9, 0, 86},
    {"all 255", 255, 255, 255, 255, 255, 255, 255},
};

TEST(Diffuse, EachCellIsTheMeanOfItsFourNeighbours) {
  const int x = 50, y = 50;
  for (const auto& c : kCells) {
    auto page = zero_page();
    (*page)[offset_of(x - 1, y)] = c.left;
    (*page)[offset_of(x + 1, y)] = c.right;
    (*page)[offset_of(x, y - 1)] = c.up;
    (*page)[offset_of(x, y + 1)] = c.down;
    (*page)[offset_of(x, y)] = c.self;
    for (int dx : {-1, 1})
      for (int dy : {-1, 1}) (*page)[offset_of(x + dx, y + dy)] = c.diagonals;
    auto db = zero_block();
    set_run(*db, offset_of(x, y), 1, 1);
    diffuse(*db, *page);
    EXPECT_EQ((*page)[offset_of(x, y)], c.result) << c.what;
    EXPECT_EQ((*page)[offset_of(x + 1, y)], c.right) << c.what << ": one cell only";
  }
}

TEST(Diffuse, PageEndsJoinAsOneLine) {
  // Column 0 of row 0: its left neighbour is the last tail byte and its upper
  // neighbour the tail byte 320 before the end; below row 199 lies the tail.
  struct Case {
    const char* what;
    u16 cell, neighbour;
  };
  const Case cases[] = {
      {"left of offset 0", 0, 65535},
      {"above offset 0", 0, 65216},
      {"right of the last byte", 65535, 0},
      {"below row 199", offset_of(5, 199), static_cast<u16>(64005)},
      {"right of column 319", offset_of(319, 10), offset_of(0, 11)},
  };
  for (const auto& c : cases) {
    auto page = zero_page();
    (*page)[c.neighbour] = 255;
    auto db = zero_block();
    set_run(*db, c.cell, 1, 1);
    diffuse(*db, *page);
    // Only the one neighbour is hot, so 255 / 4 = 63 comes out just when the filter reads that
    // offset.
    EXPECT_EQ((*page)[c.cell], 63) << c.what;
  }
}

}  // namespace
}  // namespace ag
