// Bresenham lines on a page addressed by a 16-bit offset, and the wire
// triangle built from three of them. Every quantity is a 16-bit word that
// wraps: differences, error terms and the running offset alike.
#include <array>

#include "mesh/mesh.h"
#include "mesh/raster.h"

namespace ag {

namespace {

constexpr int kRow = 320;

i16 wrap16(int v) { return static_cast<i16>(v); }

// Lines shorter than this take the closed form below; every line on the
// screen does. Up to here the error terms stay far inside 16 bits, so their
// wrap-around never comes into play, and the reciprocals are exact.
constexpr int kShortLine = raster::kShortWalk;
const auto& kReciprocal = raster::kHalfReciprocal;

// The walk's set-up: the scratch words, the two steps and the distances.
struct Setup {
  raster::LineWalk walk;
  int straight, diagonal;
  i16 n, m;
};

Setup setup(raster::Point a, raster::Point b) {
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
  Setup s{};
  s.straight = x_major ? step_x : step_y;
  s.diagonal = step_x + step_y;
  s.n = x_major ? adx : ady;
  s.m = x_major ? ady : adx;
  s.walk = {adx, ady, wrap16(2 * s.m), wrap16(2 * s.m - 2 * s.n), wrap16(2 * s.m - s.n)};
  return s;
}

// The error walk step by step, for lines of any length: the count is the
// 16-bit major distance taken as unsigned, so even a wrapped difference gives
// a bounded walk (at most 65535 pixels).
//
// The sign of e follows the slope in no pattern a predictor can learn, so
// the step is picked by a mask instead of a branch (compilers turn a plain
// select here back into a branch). The error word rides in the upper half
// of a 32-bit word, where its 16-bit wrap-around is the word's own and its
// sign is the top bit.
void walk_steps(u8* page, u16 offset, const Setup& s, u8 colour) {
  u32 err = static_cast<u32>(static_cast<u16>(s.walk.e)) << 16;
  const u32 err_diagonal = static_cast<u32>(static_cast<u16>(s.walk.inc2)) << 16;
  const u32 err_turn = static_cast<u32>(static_cast<u16>(s.walk.inc1 - s.walk.inc2)) << 16;
  const auto off_diagonal = static_cast<u32>(s.diagonal);
  const auto off_turn = static_cast<u32>(s.straight - s.diagonal);
  for (unsigned left = static_cast<u16>(s.n); left != 0; --left) {
    page[offset] = colour;
    const u32 straight_mask = static_cast<u32>(static_cast<i32>(err) >> 31);  // all ones while e < 0
    err += err_diagonal + (err_turn & straight_mask);
    offset = static_cast<u16>(offset + off_diagonal + (off_turn & straight_mask));
  }
}

// The same pixels without the error chain. With e starting at 2m - n and a
// diagonal step whenever e >= 0, the number of diagonal steps before pixel i
// is floor((2m i + n) / 2n), so each pixel's offset follows from i alone:
// start + i straight steps + k_i (diagonal - straight). The quotient comes
// from a fixed-point product with the reciprocal of 2n, exact while
// (2m i + n) stays below 2^40 / 2n, which n < 1024 leaves with room to
// spare. Every pixel of a line gets the same value, so no order of the
// stores can matter even where the line crosses itself through the wrap.
void walk_closed(u8* page, u16 offset, const Setup& s, u8 colour) {
  const unsigned n = static_cast<unsigned>(s.n);
  const u64 r = kReciprocal[n];
  u64 p = u64{n} * r;
  const u64 dp = u64{2u * static_cast<unsigned>(s.m)} * r;
  u32 base = offset;
  const auto straight = static_cast<u32>(s.straight);
  const auto turn = static_cast<u32>(s.diagonal - s.straight);
  for (unsigned i = 0; i < n; ++i) {
    const auto k = static_cast<u32>(p >> 40);
    page[static_cast<u16>(base + k * turn)] = colour;
    p += dp;
    base += straight;
  }
}

}  // namespace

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

LineWalk line(Page& target, Point a, Point b, u8 colour) {
  const Setup s = setup(a, b);
  const auto offset = static_cast<u16>(a.y * kRow + a.x);
  if (s.n > 0 && s.n < kShortLine && s.m >= 0)
    walk_closed(target.data(), offset, s, colour);
  else
    walk_steps(target.data(), offset, s, colour);
  return s.walk;
}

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
