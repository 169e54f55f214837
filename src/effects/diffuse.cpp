// The heat filter: every cell of a run becomes the mean of its four
// neighbours, computed in place in rising offset order, so each new value
// feeds the cells after it (right and below) within the same call.
//
// The page is one line of 65536 bytes with rows 320 apart and every offset
// wrapping. Most of a run lies where all four neighbours are plain array
// elements; that part goes through a fast path on a raw pointer. The few
// cells whose neighbours wrap past either end of the page take the general
// path with each offset wrapped. Both compute exactly the serial in-place
// result.
#include <algorithm>
#include <cstddef>

#include "effects/effects.h"

namespace ag {

namespace {

constexpr unsigned kRow = 320;
constexpr u8 kHot = 200;
constexpr unsigned kPage = 65536;
// Cells whose upper and lower neighbours stay inside the page.
constexpr unsigned kInsideFirst = kRow;
constexpr unsigned kInsideEnd = kPage - kRow;  // one past the last such cell

void lay_hot_row(Page& target, u16 start) {
  for (unsigned i = 0; i < kRow; ++i) target[static_cast<u16>(start + i)] = kHot;
}

// One cell with every neighbour offset wrapped.
void cell_wrapped(Page& target, u16 p) {
  const unsigned sum = target[static_cast<u16>(p - 1)] + target[static_cast<u16>(p + 1)] +
                       target[static_cast<u16>(p - kRow)] + target[static_cast<u16>(p + kRow)];
  target[p] = static_cast<u8>(sum >> 2);
}

// Cells p .. p + n - 1, all within [kInsideFirst, kInsideEnd): every
// neighbour is an ordinary element, so no offset needs wrapping.
//
// Within a stretch of at most one row, the right, upper and lower
// neighbours do not change while the stretch is computed (the upper row lies
// wholly before it, the right and lower ones are not yet reached), so their
// sums are taken first in a loop the compiler can vectorise. What remains is
// the left-neighbour chain v := (v + t) / 4, which is serial.
void run_inside(u8* page, unsigned p, unsigned n) {
  u8* cell = page + p;
  unsigned left = cell[-1];
  alignas(32) u16 partial[kRow];
  while (n > 0) {
    const unsigned len = std::min(n, kRow);
    const u8* right = cell + 1;
    const u8* up = cell - kRow;
    const u8* down = cell + kRow;
    for (unsigned i = 0; i < len; ++i)
      partial[i] = static_cast<u16>(right[i] + up[i] + down[i]);
    // Four cells per step of the chain. Nested quarterings with the
    // fractions dropped compose exactly: ((v + a) / 4 + b) / 4 equals
    // (v + a + 4b) / 16 for whole numbers, so the fourth cell follows from v
    // in one add and one shift, and the three before it from the same v.
    unsigned i = 0;
    for (; i + 4 <= len; i += 4) {
      const unsigned p1 = partial[i];
      const unsigned p2 = p1 + (unsigned{partial[i + 1]} << 2);
      const unsigned p3 = p2 + (unsigned{partial[i + 2]} << 4);
      const unsigned p4 = p3 + (unsigned{partial[i + 3]} << 6);
      cell[i] = static_cast<u8>((left + p1) >> 2);
      cell[i + 1] = static_cast<u8>((left + p2) >> 4);
      cell[i + 2] = static_cast<u8>((left + p3) >> 6);
      left = (left + p4) >> 8;
      cell[i + 3] = static_cast<u8>(left);
    }
    for (; i < len; ++i) {
      left = (left + partial[i]) >> 2;
      cell[i] = static_cast<u8>(left);
    }
    cell += len;
    n -= len;
  }
}

}  // namespace

void diffuse(DataBlock& db, Page& target) {
  const bool hot_rows = db.hot_rows_off() != 1;
  u16 p = db.heat_start();
  if (hot_rows) {
    lay_hot_row(target, p);
    p = static_cast<u16>(p + kRow);
  }

  unsigned left = db.work_count() == 0 ? kPage : db.work_count();
  while (left > 0) {
    if (p >= kInsideFirst && p < kInsideEnd) {
      const unsigned n = std::min(left, kInsideEnd - p);
      run_inside(target.data(), p, n);
      p = static_cast<u16>(p + n);
      left -= n;
    } else {
      cell_wrapped(target, p);
      p = static_cast<u16>(p + 1);
      --left;
    }
  }
  db.work_count() = 0;

  if (hot_rows) lay_hot_row(target, p);
}

}  // namespace ag
