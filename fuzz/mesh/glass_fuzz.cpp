// The glass filler with any three points (huge and degenerate triangles
// included) and any colour word (blends above 256 included). It must sort
// the points by y keeping the same three points, write only the point
// registers, the edge tables and its scratch words, touch no page byte
// when the triangle has no rows, and agree with a run on copies.
#include <algorithm>
#include <array>

#include "fuzz_support.h"
#include "mesh/mesh.h"

using namespace ag;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const u8 spread = in.u8v() % 3;  // on screen, around it, anywhere
  auto db = fuzz::make_block(in);
  auto page = fuzz::make_page(in);
  std::array<std::pair<i16, i16>, 3> pts{};
  for (auto& [x, y] : pts) {
    x = in.i16v();
    y = in.i16v();
    if (spread == 0) {
      x = static_cast<i16>(static_cast<u16>(x) % 320);
      y = static_cast<i16>(static_cast<u16>(y) % 200);
    } else if (spread == 1) {
      x = static_cast<i16>(x % 1000);
      y = static_cast<i16>(y % 700);
    }
  }
  db->x1() = pts[0].first;
  db->y1() = pts[0].second;
  db->x2() = pts[1].first;
  db->y2() = pts[1].second;
  db->x3() = pts[2].first;
  db->y3() = pts[2].second;
  db->draw_colour() = in.u16v();

  const auto db_before = fuzz::clone(*db);
  const auto page_before = fuzz::clone(*page);
  auto db2 = fuzz::clone(*db);
  auto page2 = fuzz::clone(*page);
  fill_glass_triangle(*db, *page);
  fill_glass_triangle(*db2, *page2);
  FUZZ_CHECK(fuzz::same(*db, *db2));
  FUZZ_CHECK(fuzz::same(*page, *page2));

  // Registers, line-walk e, filler scratch, both tables and the step words
  // are contiguous apart from the saved-point and first four scratch words.
  fuzz::check_changes_within(db_before->bytes(), db->bytes(),
                             {{at::x1, 12}, {static_cast<u16>(at::line_walk + 8), 2},
                              {at::fill_scratch, static_cast<unsigned>(at::angle_b - at::fill_scratch)}},
                             "fill_glass_triangle");

  std::array<std::pair<i16, i16>, 3> after = {{{db->x1(), db->y1()}, {db->x2(), db->y2()}, {db->x3(), db->y3()}}};
  FUZZ_CHECK(after[0].second <= after[1].second && after[1].second <= after[2].second);
  auto sorted_before = pts;
  auto sorted_after = after;
  std::sort(sorted_before.begin(), sorted_before.end());
  std::sort(sorted_after.begin(), sorted_after.end());
  FUZZ_CHECK(sorted_before == sorted_after);

  // No rows between the top and bottom point: nothing is blended.
  if (static_cast<i16>(after[2].second - after[0].second) <= 0) FUZZ_CHECK(fuzz::same(*page, *page_before));
  return 0;
}
