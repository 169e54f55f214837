// The glass filler against itself with every edge walked one error step at
// a time: the closed forms of the walks must record the same edge-table
// entries, leave the same scratch and blend the same pixels. The cases
// cover level and upright edges, equal points, x-major and y-major edges of
// every slope meeting at point 2 either way, spans that wrap past the end
// of the page, and edges on both sides of the length where the closed
// forms stop.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mesh/raster.h"
#include "mesh_fixture.h"

namespace ag {
namespace {

using raster::Point;

void expect_same_as_stepwise(Point a, Point b, Point c, u16 colour) {
  const std::string what = "(" + std::to_string(a.x) + "," + std::to_string(a.y) + ") (" + std::to_string(b.x) + "," +
                           std::to_string(b.y) + ") (" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
  std::mt19937 fill(3);
  auto db = std::make_unique<DataBlock>();
  for (auto& byte : db->bytes()) byte = static_cast<u8>(fill());
  auto want_db = std::make_unique<DataBlock>(*db);
  auto page = std::make_unique<Page>();
  for (auto& byte : page->bytes()) byte = static_cast<u8>(fill());
  auto want_page = std::make_unique<Page>(*page);
  Point got[3] = {a, b, c};
  Point want[3] = {a, b, c};
  raster::glass_triangle(db->bytes().data(), *page, got, colour);
  raster::glass_triangle_stepwise(want_db->bytes().data(), *want_page, want, colour);
  EXPECT_EQ(db->bytes(), want_db->bytes()) << what;
  EXPECT_EQ(page->bytes(), want_page->bytes()) << what;
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(got[k].x == want[k].x && got[k].y == want[k].y) << what;
}

TEST(GlassPaths, TableOfCases) {
  const Point cases[][3] = {
      {{10, 10}, {10, 10}, {15, 20}},      // two points equal
      {{10, 10}, {20, 10}, {30, 10}},      // one row
      {{10, 10}, {20, 10}, {15, 20}},      // level top
      {{15, 10}, {10, 20}, {20, 20}},      // level bottom
      {{100, 50}, {130, 70}, {90, 80}},
      {{20, 10}, {10, 14}, {22, 16}},      // x-major edge into point 2
      {{0, 5}, {1, 5}, {2, 3}},
      {{50, 50}, {51, 51}, {52, 52}},      // every edge diagonal
      {{50, 10}, {50, 60}, {50, 90}},      // upright, no width
      {{10, 40}, {300, 41}, {11, 42}},     // long flat edges
      {{160, 10}, {5, 11}, {310, 12}},
      {{10, 10}, {11, 100}, {12, 180}},    // steep edges
      {{300, 190}, {319, 210}, {250, 205}},  // spans into the tail and past 65535
      {{0, 0}, {1023, 5}, {-1000, 9}},     // the longest closed-form walks
      {{0, 0}, {1024, 5}, {-1030, 9}},     // and longer ones
      {{0, 0}, {40, 330}, {5, 340}},       // taller than the edge tables
  };
  for (const auto& c : cases)
    for (u16 colour : {120, 125}) expect_same_as_stepwise(c[0], c[1], c[2], colour);
}

TEST(GlassPaths, RandomTriangles) {
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    const int reach = i < 1500 ? 30 : 200;
    const auto coord = [&](int base) {
      return static_cast<i16>(base + static_cast<int>(rng() % (2 * reach + 1)) - reach);
    };
    const Point a{coord(160), coord(100)};
    expect_same_as_stepwise(a, {coord(a.x), coord(a.y)}, {coord(a.x), coord(a.y)}, 120);
  }
}

}  // namespace
}  // namespace ag
