// Bresenham lines on a page addressed by a 16-bit offset, and the wire
// triangle built from three of them. Every quantity is a 16-bit word that
// wraps: differences, error terms and the running offset alike.
#include "mesh/mesh.h"
#include "mesh/raster.h"

namespace ag {

namespace {

constexpr int kRow = 320;

i16 wrap16(int v) { return static_cast<i16>(v); }

}  // namespace

namespace raster {

LineWalk line(Page& target, Point a, Point b, u8 colour) {
  const i16 dx = wrap16(b.x - a.x);
  const i16 dy = wrap16(b.y - a.y);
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
  const LineWalk walk{adx, ady, wrap16(2 * m), wrap16(2 * m - 2 * n), wrap16(2 * m - n)};

  auto offset = static_cast<u16>(a.y * kRow + a.x);
  i16 e = walk.e;
  // The count is the 16-bit major distance taken as unsigned, so even a
  // wrapped difference gives a bounded walk (at most 65535 pixels).
  for (unsigned left = static_cast<u16>(n); left != 0; --left) {
    target[offset] = colour;
    if (e < 0) {
      e = wrap16(e + walk.inc1);
      offset = static_cast<u16>(offset + straight);
    } else {
      e = wrap16(e + walk.inc2);
      offset = static_cast<u16>(offset + diagonal);
    }
  }
  return walk;
}

void store_line_walk(u8* block, const LineWalk& w) {
  store_i16(block, at::line_walk + 0, w.adx);
  store_i16(block, at::line_walk + 2, w.ady);
  store_i16(block, at::line_walk + 4, w.inc1);
  store_i16(block, at::line_walk + 6, w.inc2);
  store_i16(block, at::line_walk + 8, w.e);
}

LineWalk wire_triangle(Page& target, Point p1, Point p2, Point p3, u8 colour) {
  line(target, p1, p2, colour);
  line(target, p1, p3, colour);
  return line(target, p2, p3, colour);
}

void store_wire_registers(u8* block, Point p2, Point p3) {
  store_i16(block, at::x1, p2.x);
  store_i16(block, at::y1, p2.y);
  store_i16(block, at::x2, p3.x);
  store_i16(block, at::y2, p3.y);
  // Point 2 is parked in the word shared with reveal_row and the one after it.
  store_i16(block, at::reveal_row, p2.x);
  store_i16(block, at::saved_point_y, p2.y);
}

}  // namespace raster

void draw_line(DataBlock& db, Page& target) {
  u8* block = db.bytes().data();
  const raster::Point a{raster::load_i16(block, at::x1), raster::load_i16(block, at::y1)};
  const raster::Point b{raster::load_i16(block, at::x2), raster::load_i16(block, at::y2)};
  // The scratch is part of what a line leaves behind, even a line of length 0.
  raster::store_line_walk(block, raster::line(target, a, b, static_cast<u8>(db.draw_colour())));
}

void draw_wire_triangle(DataBlock& db, Page& target) {
  u8* block = db.bytes().data();
  const raster::Point p1{raster::load_i16(block, at::x1), raster::load_i16(block, at::y1)};
  const raster::Point p2{raster::load_i16(block, at::x2), raster::load_i16(block, at::y2)};
  const raster::Point p3{raster::load_i16(block, at::x3), raster::load_i16(block, at::y3)};
  const auto walk = raster::wire_triangle(target, p1, p2, p3, static_cast<u8>(db.draw_colour()));
  raster::store_line_walk(block, walk);
  raster::store_wire_registers(block, p2, p3);
}

}  // namespace ag
