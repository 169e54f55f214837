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

  // The four cases of sign and slope, as selects: the direction of each
  // step comes from the signs, the major axis from the sizes (a tie counts as
  // y-major for lines going down and x-major otherwise).
  const int step_x = dx > 0 ? 1 : -1;
  const int step_y = dy > 0 ? kRow : -kRow;
  const bool x_major = dy > 0 ? adx > ady : !(ady > adx);
  const int straight = x_major ? step_x : step_y;
  const int diagonal = step_x + step_y;
  const i16 n = x_major ? adx : ady;
  const i16 m = x_major ? ady : adx;
  const LineWalk walk{adx, ady, wrap16(2 * m), wrap16(2 * m - 2 * n), wrap16(2 * m - n)};

  auto offset = static_cast<u16>(a.y * kRow + a.x);
  // The count is the 16-bit major distance taken as unsigned, so even a
  // wrapped difference gives a bounded walk (at most 65535 pixels).
  //
  // The sign of e follows the slope in no pattern a predictor can learn, so
  // the step is picked by a mask instead of a branch (compilers turn a plain
  // select here back into a branch). The error word rides in the upper half
  // of a 32-bit word, where its 16-bit wrap-around is the word's own and its
  // sign is the top bit.
  u32 err = static_cast<u32>(static_cast<u16>(walk.e)) << 16;
  const u32 err_diagonal = static_cast<u32>(static_cast<u16>(walk.inc2)) << 16;
  const u32 err_turn = static_cast<u32>(static_cast<u16>(walk.inc1 - walk.inc2)) << 16;
  const auto off_diagonal = static_cast<u32>(diagonal);
  const auto off_turn = static_cast<u32>(straight - diagonal);
  for (unsigned left = static_cast<u16>(n); left != 0; --left) {
    target[offset] = colour;
    const u32 straight_mask = static_cast<u32>(static_cast<i32>(err) >> 31);  // all ones while e < 0
    err += err_diagonal + (err_turn & straight_mask);
    offset = static_cast<u16>(offset + off_diagonal + (off_turn & straight_mask));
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
