// Lines and wire triangles between any points (differences that do not fit
// in 16 bits included) in any colour. A line changes only the scratch words
// of the block and, on the page, writes only its colour, at most
// max(|dx|, |dy|) pixels starting with (x1, y1). The wire triangle leaves the
// points and saved words as its three lines hand them on, and touches no
// other field. Every run agrees with one on copies.
#include "fuzz_support.h"
#include "mesh/mesh.h"

using namespace ag;

namespace {

u16 major_distance(i16 x1, i16 y1, i16 x2, i16 y2) {
  const i16 dx = static_cast<i16>(x2 - x1);
  const i16 dy = static_cast<i16>(y2 - y1);
  const auto adx = static_cast<u16>(dx > 0 ? dx : -dx);
  const auto ady = static_cast<u16>(dy > 0 ? dy : -dy);
  return adx > ady ? adx : ady;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool triangle = in.flag();
  const bool near = in.flag();  // points on and around the screen, or anywhere
  auto db = fuzz::make_block(in);
  auto page = fuzz::make_page(in);
  i16 p[6];
  for (i16& v : p) {
    v = in.i16v();
    if (near) v = static_cast<i16>(v % 400 - 40);
  }
  db->x1() = p[0];
  db->y1() = p[1];
  db->x2() = p[2];
  db->y2() = p[3];
  db->x3() = p[4];
  db->y3() = p[5];
  db->draw_colour() = in.u16v();
  const auto colour = static_cast<u8>(db->draw_colour());

  const auto db_before = fuzz::clone(*db);
  const auto page_before = fuzz::clone(*page);
  auto db2 = fuzz::clone(*db);
  auto page2 = fuzz::clone(*page);

  if (!triangle) {
    draw_line(*db, *page);
    draw_line(*db2, *page2);
    fuzz::check_changes_within(db_before->bytes(), db->bytes(), {{at::line_walk, 10}}, "draw_line");
    const unsigned n = major_distance(p[0], p[1], p[2], p[3]);
    unsigned changed = 0;
    for (std::size_t o = 0; o < kPageBytes; ++o)
      if (page->bytes()[o] != page_before->bytes()[o]) {
        FUZZ_CHECK(page->bytes()[o] == colour);
        ++changed;
      }
    FUZZ_CHECK(changed <= n);
    // A distance of 32768 has no 16-bit negation, and the signed comparisons
    // that pick the major axis may then pick the other, shorter one; the
    // line is drawn from (x1, y1) whenever no distance wrapped.
    const bool wrapped = static_cast<i16>(p[2] - p[0]) == -32768 || static_cast<i16>(p[3] - p[1]) == -32768;
    if (n > 0 && !wrapped) FUZZ_CHECK((*page)[static_cast<u16>(p[1] * 320 + p[0])] == colour);
  } else {
    draw_wire_triangle(*db, *page);
    draw_wire_triangle(*db2, *page2);
    fuzz::check_changes_within(db_before->bytes(), db->bytes(),
                               {{at::x1, 8}, {at::reveal_row, 4}, {at::line_walk, 10}}, "draw_wire_triangle");
    FUZZ_CHECK(db->x1() == p[2] && db->y1() == p[3]);
    FUZZ_CHECK(db->x2() == p[4] && db->y2() == p[5]);
    FUZZ_CHECK(db->x3() == p[4] && db->y3() == p[5]);
    FUZZ_CHECK(static_cast<i16>(db->reveal_row()) == p[2] && db->i16_at(at::saved_point_y) == p[3]);
    const unsigned most = major_distance(p[0], p[1], p[2], p[3]) + major_distance(p[0], p[1], p[4], p[5]) +
                          major_distance(p[2], p[3], p[4], p[5]);
    unsigned changed = 0;
    for (std::size_t o = 0; o < kPageBytes; ++o)
      if (page->bytes()[o] != page_before->bytes()[o]) {
        FUZZ_CHECK(page->bytes()[o] == colour);
        ++changed;
      }
    FUZZ_CHECK(changed <= most);
  }
  FUZZ_CHECK(fuzz::same(*db, *db2));
  FUZZ_CHECK(fuzz::same(*page, *page2));
  return 0;
}
