// Bresenham lines on a page addressed by a 16-bit offset, and the wire
// triangle built from three of them. Every quantity is a 16-bit word that
// wraps: differences, error terms and the running offset alike.
#include "mesh/mesh.h"

namespace ag {

namespace {

constexpr int kRow = 320;

i16 wrap16(int v) { return static_cast<i16>(v); }

}  // namespace

void draw_line(DataBlock& db, Page& target) {
  const i16 x1 = db.x1();
  const i16 y1 = db.y1();
  const i16 dx = wrap16(db.x2() - x1);
  const i16 dy = wrap16(db.y2() - y1);
  // The absolute distances are 16-bit negations: -(-32768) stays -32768,
  // which the signed comparisons below then treat as a short distance.
  const i16 adx = dx > 0 ? dx : wrap16(-dx);
  const i16 ady = dy > 0 ? dy : wrap16(-dy);

  bool x_major;
  int straight;
  int diagonal;
  if (dx > 0 && dy > 0) {
    x_major = dx > dy;
    straight = x_major ? 1 : kRow;
    diagonal = kRow + 1;
  } else if (dx > 0) {
    x_major = !(ady > dx);
    straight = x_major ? 1 : -kRow;
    diagonal = -kRow + 1;
  } else if (dy > 0) {
    x_major = adx > dy;
    straight = x_major ? -1 : kRow;
    diagonal = kRow - 1;
  } else {
    x_major = !(ady > adx);
    straight = x_major ? -1 : -kRow;
    diagonal = -kRow - 1;
  }
  const i16 n = x_major ? adx : ady;
  const i16 m = x_major ? ady : adx;
  const i16 inc1 = wrap16(2 * m);
  const i16 inc2 = wrap16(2 * m - 2 * n);
  i16 e = wrap16(2 * m - n);

  // The scratch is part of what a line leaves behind, even a line of length 0.
  db.word(at::line_walk, 0) = adx;
  db.word(at::line_walk, 1) = ady;
  db.word(at::line_walk, 2) = inc1;
  db.word(at::line_walk, 3) = inc2;
  db.word(at::line_walk, 4) = e;

  auto offset = static_cast<u16>(y1 * kRow + x1);
  const auto colour = static_cast<u8>(db.draw_colour());
  // The count is the 16-bit major distance taken as unsigned, so even a
  // wrapped difference gives a bounded walk (at most 65535 pixels).
  for (unsigned left = static_cast<u16>(n); left != 0; --left) {
    target[offset] = colour;
    if (e < 0) {
      e = wrap16(e + inc1);
      offset = static_cast<u16>(offset + straight);
    } else {
      e = wrap16(e + inc2);
      offset = static_cast<u16>(offset + diagonal);
    }
  }
}

void draw_wire_triangle(DataBlock& db, Page& target) {
  draw_line(db, target);
  // Point 2 is parked in the word shared with reveal_row and the one after it.
  db.reveal_row() = static_cast<u16>(db.x2());
  db.i16_at(at::saved_point_y) = db.y2();
  db.x2() = db.x3();
  db.y2() = db.y3();
  draw_line(db, target);
  db.x1() = static_cast<i16>(db.reveal_row());
  db.y1() = db.i16_at(at::saved_point_y);
  draw_line(db, target);
}

}  // namespace ag
