#pragma once
// The drawing primitives on plain values, for the renderer's batched path:
// the same pixels and the same working values as draw_line,
// draw_wire_triangle and fill_glass_triangle, with the point registers and
// the line-walk scratch left to the caller to store once. The glass filler
// writes its edge tables and scratch words straight into the block (fixed
// offsets inside it).
#include <array>

#include "data/data_block.h"
#include "display/page.h"

namespace ag::raster {

struct Point {
  i16 x, y;
};

// The five line-walk scratch words a line leaves: |dx|, |dy|, inc1, inc2, e.
struct LineWalk {
  i16 adx, ady, inc1, inc2, e;
};

// Words of the 65536-byte block, low byte first; the second byte's offset
// wraps like every other, so any offset stays inside the block.
inline i16 load_i16(const u8* block, u16 offset) {
  return static_cast<i16>(block[offset] | (block[static_cast<u16>(offset + 1)] << 8));
}
inline void store_i16(u8* block, u16 offset, i16 v) {
  block[offset] = static_cast<u8>(v);
  block[static_cast<u16>(offset + 1)] = static_cast<u8>(static_cast<u16>(v) >> 8);
}

// Walks shorter than this take closed forms: ceil(2^39 / n) for n below it
// (entry 0 unused), the reciprocal of 2n in 40-bit fixed point. With every
// dividend of those forms below 2^22, floor(a / 2n) is (a x entry n) >> 40
// exactly.
inline constexpr int kShortWalk = 1024;
extern const std::array<u64, kShortWalk> kHalfReciprocal;

LineWalk line(Page& target, Point a, Point b, u8 colour);
// The scratch of the line from a to b, without drawing it.
LineWalk line_walk(Point a, Point b);
// The same line taken one error step at a time, as the fast forms of
// line() must match; for tests and benchmarks.
LineWalk line_stepwise(Page& target, Point a, Point b, u8 colour);
void store_line_walk(u8* block, const LineWalk& w);

// Lines 1-2, 1-3 and 2-3 as draw_wire_triangle draws them; returns the
// scratch of the last line.
LineWalk wire_triangle(Page& target, Point p1, Point p2, Point p3, u8 colour);
// What draw_wire_triangle leaves in the block besides the scratch: point 2
// in x1, y1 and in the saved-point words, point 3 in x2, y2 (x3, y3 keep p3).
void store_wire_registers(u8* block, Point p2, Point p3);

// The glass filler on points p[0..2]: sorts them (leaving them sorted),
// records the edge tables and scratch into the block, blends the rows.
void glass_triangle(u8* block, Page& target, Point (&p)[3], u16 colour);
// The same with every edge walked one error step at a time, as the fast
// forms must match; for tests and benchmarks.
void glass_triangle_stepwise(u8* block, Page& target, Point (&p)[3], u16 colour);

}  // namespace ag::raster
