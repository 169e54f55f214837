// The glass filler's rows against the row rule applied to the tables it
// leaves: every row k blends the pixels lo .. hi - 1 of its two entries and
// copies the last blended value onto hi and hi + 1. Rows are blended sixteen
// pixels at a time with the last step masked, and byte by byte where a row
// runs to the end of the page, so the triangles give spans of every width
// from 0 to past 64, colours whose high byte is set, and rows at the foot of
// the tail that run past offset 65535.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mesh/mesh.h"
#include "mesh_fixture.h"

namespace ag {
namespace {

u8 blend(u8 old, u16 colour) { return static_cast<u8>(static_cast<u16>(old + colour) >> 1); }

struct Triangle {
  int x1, y1, x2, y2, x3, y3;
};

TEST(GlassSpans, EveryRowFollowsTheRowRuleForAnyColourWord) {
  const Triangle triangles[] = {
      {10, 10, 90, 40, 30, 80},     // widths growing to about 70 and back
      {100, 20, 101, 60, 180, 61},  // one long thin wedge
      {5, 100, 300, 104, 150, 120},  // very wide rows
      {200, 190, 300, 205, 250, 207},  // rows 200..206 lie in the tail and past its end
      {250, 201, 319, 203, 260, 206},
  };
  const u16 colours[] = {120, 125, 0, 255, 256, 300, 0x1FF, 0x8081, 0xFFFF};
  std::mt19937 rng(44);
  for (const auto& t : triangles) {
    for (u16 colour : colours) {
      auto page = std::make_unique<Page>();
      for (auto& b : page->bytes()) b = static_cast<u8>(rng());
      const auto before = std::make_unique<Page>(*page);
      DataBlock db;
      db.x1() = static_cast<i16>(t.x1);
      db.y1() = static_cast<i16>(t.y1);
      db.x2() = static_cast<i16>(t.x2);
      db.y2() = static_cast<i16>(t.y2);
      db.x3() = static_cast<i16>(t.x3);
      db.y3() = static_cast<i16>(t.y3);
      db.draw_colour() = colour;
      fill_glass_triangle(db, *page);

      // The points come back sorted; the rows run from y1 to y3 - 1.
      auto want = std::make_unique<Page>(*before);
      const int rows = db.y3() - db.y1();
      for (int k = 0; k < rows; ++k) {
        const i16 l = db.word(at::left_edges, k);
        const i16 r = db.word(at::right_edges, k);
        const int lo = std::min(l, r);
        const int hi = std::max(l, r);
        const auto start = static_cast<u16>((db.y1() + k) * 320 + lo);
        if (hi == lo) continue;
        u8 last = 0;
        for (int i = 0; i < hi - lo; ++i) {
          const auto o = static_cast<u16>(start + i);
          last = blend((*want)[o], colour);
          (*want)[o] = last;
        }
        if (hi - lo >= 2) {
          (*want)[static_cast<u16>(start + (hi - lo))] = last;
          (*want)[static_cast<u16>(start + (hi - lo) + 1)] = last;
        }
      }
      ASSERT_EQ(page->bytes(), want->bytes())
          << "triangle (" << t.x1 << ", " << t.y1 << ") (" << t.x2 << ", " << t.y2 << ") (" << t.x3 << ", "
          << t.y3 << ") colour " << colour;
    }
  }
}

}  // namespace
}  // namespace ag
