#pragma once
// The line's walk as inline code, for the renderer's wire pass, which draws
// many short lines and needs none of their scratch words but the last's.
#include "mesh/raster.h"

namespace ag::raster::line_detail {

inline constexpr int kRow = 320;

inline i16 wrap16(int v) { return static_cast<i16>(v); }

// Lines shorter than this take the closed form below; every line on the
// screen does. Up to here the error terms stay far inside 16 bits, so their
// wrap-around never comes into play, and the reciprocals are exact.
inline constexpr int kShortLine = kShortWalk;
inline const auto& kReciprocal = kHalfReciprocal;

// The walk's set-up: the scratch words, the two steps and the distances.
struct Setup {
  LineWalk walk;
  int straight, diagonal;
  i16 n, m;
};

inline Setup setup(Point a, Point b) {
  const i16 dx = wrap16(b.x - a.x);
  const i16 dy = wrap16(b.y - a.y);
  // The four cases of sign and slope, as masks: a line's direction follows
  // no pattern a predictor learns, and compilers turn plain selects that
  // share their conditions back into branches. A mask is all ones where
  // its condition holds.
  const int left = -static_cast<int>(dx <= 0);
  const int up = -static_cast<int>(dy <= 0);
  // The absolute distances are 16-bit negations: -(-32768) stays -32768,
  // which the signed comparisons below then treat as a short distance.
  const i16 adx = wrap16((dx ^ left) - left);
  const i16 ady = wrap16((dy ^ up) - up);
  // The direction of each step comes from the signs, the major axis from
  // the sizes (a tie counts as y-major for lines going down and x-major
  // otherwise: adx > ady when going down, adx >= ady otherwise).
  const int step_x = 1 | left;
  const int step_y = (kRow ^ up) - up;
  const int x_major = -static_cast<int>(adx > ady + up);
  Setup s{};
  s.straight = (step_x & x_major) | (step_y & ~x_major);
  s.diagonal = step_x + step_y;
  s.n = static_cast<i16>((adx & x_major) | (ady & ~x_major));
  s.m = static_cast<i16>((ady & x_major) | (adx & ~x_major));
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
inline void walk_steps(u8* page, u16 offset, const Setup& s, u8 colour) {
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
inline void walk_closed(u8* page, u16 offset, unsigned n, unsigned m, u32 straight, u32 turn, u8 colour) {
  const u64 r = kReciprocal[n];
  u64 p = u64{n} * r;
  const u64 dp = u64{2u * m} * r;
  u32 base = offset;
  for (unsigned i = 0; i < n; ++i) {
    const auto k = static_cast<u32>(p >> 40);
    page[static_cast<u16>(base + k * turn)] = colour;
    p += dp;
    base += straight;
  }
}

inline bool closed_form_fits(const Setup& s) { return s.n > 0 && s.n < kShortLine && s.m >= 0; }

inline void walk_closed(u8* page, u16 offset, const Setup& s, u8 colour) {
  walk_closed(page, offset, static_cast<unsigned>(s.n), static_cast<unsigned>(s.m), static_cast<u32>(s.straight),
              static_cast<u32>(s.diagonal - s.straight), colour);
}

// The pixels of the line from a to b; returns its scratch words.
inline LineWalk pixels(u8* page, Point a, Point b, u8 colour) {
  const Setup s = setup(a, b);
  const auto offset = static_cast<u16>(a.y * kRow + a.x);
  if (closed_form_fits(s))
    walk_closed(page, offset, s, colour);
  else
    walk_steps(page, offset, s, colour);
  return s.walk;
}

}  // namespace ag::raster::line_detail
