// The card-flip warp with any end points, width, picture position and row
// length. trace_edge must follow its plain walk (recording only columns
// that exist in the table, refusing walks longer than 320), leave the five
// scratch words, and change nothing else; flip_frame must show the previous
// frame, set flip_row to 100 and touch only its own fields. Both must agree
// with a run on copies.
#include <algorithm>
#include "effects/effects.h"
#include "fuzz_support.h"

using namespace ag;

namespace {

struct Walk {
  i16 adx, ady, inc1, inc2, e;
};

// The walk as its definition reads, with 16-bit wrapping differences.
Walk edge_reference(DataBlock& db) {
  const i16 dx = static_cast<i16>(db.x2() - db.x1());
  const i16 dy = static_cast<i16>(db.y2() - db.y1());
  const i16 adx = static_cast<i16>(dx > 0 ? dx : -dx);
  const i16 ady = static_cast<i16>(dy > 0 ? dy : -dy);
  const bool y_major = dy > 0 ? adx <= dy : ady > adx;
  const i16 n = y_major ? ady : adx;
  const i16 m = y_major ? adx : ady;
  Walk w{adx, ady, static_cast<i16>(2 * m), static_cast<i16>(2 * m - 2 * n), static_cast<i16>(2 * m - n)};
  const int steps = static_cast<u16>(n);
  if (steps > 320) return w;
  int x = db.x1();
  int y = static_cast<u8>(db.y1());
  i16 e = w.e;
  for (int k = 0; k < steps; ++k) {
    const i16 wx = static_cast<i16>(x);
    if (wx >= 0 && wx < 320) db[static_cast<u16>(at::edge_table + wx)] = static_cast<u8>(y);
    const bool diagonal = e >= 0;
    e = static_cast<i16>(e + (diagonal ? w.inc2 : w.inc1));
    if (diagonal || !y_major) x += dx > 0 ? 1 : -1;
    if (diagonal || y_major) y = static_cast<u8>(y + (dy > 0 ? 1 : -1));
  }
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool frame = in.flag();
  auto db = fuzz::make_block(in);
  db->x1() = in.i16v();
  db->y1() = in.i16v();
  db->x2() = in.i16v();
  db->y2() = in.i16v();
  if (in.flag()) {  // the show's line, from (0, 0) to (width, 125)
    db->x1() = 0;
    db->y1() = 0;
    db->y2() = 125;
  }
  if (!frame) {
    const auto before = fuzz::clone(*db);
    auto db2 = fuzz::clone(*db);
    auto model = fuzz::clone(*db);
    trace_edge(*db);
    trace_edge(*db2);
    const Walk w = edge_reference(*model);
    FUZZ_CHECK(fuzz::same(*db, *db2));
    FUZZ_CHECK(db->word(at::line_walk, 0) == w.adx && db->word(at::line_walk, 1) == w.ady);
    FUZZ_CHECK(db->word(at::line_walk, 2) == w.inc1 && db->word(at::line_walk, 3) == w.inc2);
    FUZZ_CHECK(db->word(at::line_walk, 4) == w.e);
    for (int c = 0; c < 320; ++c) FUZZ_CHECK((*db)[static_cast<u16>(at::edge_table + c)] ==
                                            (*model)[static_cast<u16>(at::edge_table + c)]);
    fuzz::check_changes_within(before->bytes(), db->bytes(), {{at::edge_table, 320}, {at::line_walk, 10}},
                               "trace_edge");
    return 0;
  }

  db->flip_left() = in.i16v();
  db->flip_width() = in.u16v();
  const auto before = fuzz::clone(*db);
  auto db2 = fuzz::clone(*db);
  auto back = fuzz::make_page(in);
  auto back2 = fuzz::clone(*back);
  const auto shown = fuzz::clone(*back);
  auto display = std::make_unique<Display>();
  auto display2 = std::make_unique<Display>();
  display->set_graphics_mode();
  display2->set_graphics_mode();

  flip_frame(*db, *back, *display);
  flip_frame(*db2, *back2, *display2);
  FUZZ_CHECK(fuzz::same(*db, *db2));
  FUZZ_CHECK(fuzz::same(*back, *back2));
  FUZZ_CHECK(std::ranges::equal(display->screen(), display2->screen()));
  // The frame composed before the call is what the screen shows now.
  FUZZ_CHECK(std::equal(display->screen().begin(), display->screen().end(), shown->data()));
  FUZZ_CHECK(db->flip_row() == 100);
  fuzz::check_changes_within(before->bytes(), db->bytes(),
                             {{at::edge_table, 320}, {at::line_walk, 10}, {at::flip_row, 2}}, "flip_frame");
  return 0;
}
