// Bresenham lines on a page addressed by a 16-bit offset, and the wire
// triangle built from three of them. Every quantity is a 16-bit word that
// wraps: differences, error terms and the running offset alike.
#include <array>

#include "mesh/mesh.h"
#include "mesh/line_walk.h"
#include "mesh/raster.h"

namespace ag {

using namespace raster::line_detail;

namespace raster {

namespace {
constexpr std::array<u64, kShortWalk> make_reciprocals() {
  std::array<u64, kShortWalk> r{};
  for (u64 n = 1; n < kShortWalk; ++n) r[n] = ((u64{1} << 39) + n - 1) / n;
  return r;
}
}  // namespace

constinit const std::array<u64, kShortWalk> kHalfReciprocal = make_reciprocals();

LineWalk line_walk(Point a, Point b) { return setup(a, b).walk; }

LineWalk line(Page& target, Point a, Point b, u8 colour) { return pixels(target.data(), a, b, colour); }

LineWalk line_stepwise(Page& target, Point a, Point b, u8 colour) {
  const Setup s = setup(a, b);
  walk_steps(target.data(), static_cast<u16>(a.y * kRow + a.x), s, colour);
  return s.walk;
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
