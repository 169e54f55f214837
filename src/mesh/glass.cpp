// The glass filler: sort the points by y, walk the three edges recording one
// x per row, then blend one span per row between the two recorded x values.
// The walks use signed 16-bit differences and error terms that wrap, take a
// minor step only while e > 0, and leave their working values in the block,
// where the generator samples them.
#include "mesh/mesh.h"

namespace ag {

namespace {

constexpr int kRow = 320;
// Entries per edge table; one per row of a triangle.
constexpr int kTableEntries = 320;

// Filler scratch words besides the line-walk scratch.
constexpr u16 kStartError = at::line_walk + 8;  // shared with draw_line's e
constexpr u16 kInc1 = at::fill_scratch + 0;
constexpr u16 kDy = at::fill_scratch + 2;
constexpr u16 kInc2 = at::fill_scratch + 4;
constexpr u16 kAbsDx = at::fill_scratch + 6;
constexpr u16 kXMajor = at::fill_scratch + 8;
constexpr u16 kMajorXStep = at::fill_steps + 0;
constexpr u16 kMinorXStep = at::fill_steps + 2;
constexpr u16 kRowLo = at::fill_steps + 4;
constexpr u16 kRowHi = at::fill_steps + 6;

i16 wrap16(int v) { return static_cast<i16>(v); }

struct Point {
  i16 x, y;
};

// Consecutive entries of one edge table. Entries past the table's end are
// not written: a triangle taller than the table simply stops recording.
class EdgeRecorder {
 public:
  EdgeRecorder(DataBlock& db, u16 table) : db_(db), table_(table) {}
  void record(i16 x) {
    if (next_ < kTableEntries) db_.word(table_, next_) = x;
    ++next_;
  }

 private:
  DataBlock& db_;
  u16 table_;
  int next_ = 0;
};

// One edge walk from a to b (b.y >= a.y). `flag` is the record flag: a
// visited position is recorded while it is set, and it is set again after
// every iteration that moved to a new row. Returns false when the walk has
// no length, which stops the whole filler.
bool walk_edge(DataBlock& db, Point a, Point b, int zero_dx_direction, EdgeRecorder& out, bool& flag) {
  const i16 dx = wrap16(b.x - a.x);
  const i16 dy = wrap16(b.y - a.y);
  const i16 adx = dx < 0 ? wrap16(-dx) : dx;
  const bool x_major = adx >= dy;
  const i16 n = x_major ? adx : dy;
  const i16 m = x_major ? dy : adx;
  i16 e = wrap16(2 * m - n);
  const i16 inc1 = wrap16(2 * m);
  const i16 inc2 = wrap16(2 * m - 2 * n);
  const int dir = dx > 0 ? 1 : dx < 0 ? -1 : zero_dx_direction;
  const int major_x = x_major ? dir : 0;  // x change at every iteration
  const int minor_x = x_major ? 0 : dir;  // x change at a minor step
  const int major_y = x_major ? 0 : 1;
  const int minor_y = x_major ? 1 : 0;

  db.i16_at(kStartError) = e;
  db.i16_at(kInc1) = inc1;
  db.i16_at(kDy) = dy;
  db.i16_at(kInc2) = inc2;
  db.i16_at(kAbsDx) = adx;
  db.i16_at(kMajorXStep) = static_cast<i16>(major_x);
  db.i16_at(kMinorXStep) = static_cast<i16>(minor_x);
  if (n <= 0) return false;
  db.u16_at(kXMajor) = x_major ? 1 : 0;

  i16 x = a.x;
  i16 y = a.y;
  for (int i = 0; i < n; ++i) {
    if (flag) out.record(x);
    bool new_row = !x_major;
    if (e > 0) {
      e = wrap16(e + inc2);
      x = wrap16(x + minor_x);
      y = wrap16(y + minor_y);
      new_row = true;
    } else {
      e = wrap16(e + inc1);
    }
    x = wrap16(x + major_x);
    y = wrap16(y + major_y);
    flag = new_row;
  }
  return true;
}

// The mean of the old pixel and the whole colour word, summed in 16 bits.
u8 blend(u8 old, u16 colour) { return static_cast<u8>(static_cast<u16>(old + colour) >> 1); }

void sort_points(DataBlock& db) {
  auto exchange_if_lower = [&db](u16 first_x, u16 second_x) {
    const u16 first_y = static_cast<u16>(first_x + 2);
    const u16 second_y = static_cast<u16>(second_x + 2);
    const i16 ya = db.i16_at(first_y);
    const i16 yb = db.i16_at(second_y);
    if (ya <= yb) return;
    const i16 xa = db.i16_at(first_x);
    db.i16_at(first_x) = db.i16_at(second_x);
    db.i16_at(first_y) = yb;
    db.i16_at(second_x) = xa;
    db.i16_at(second_y) = ya;
  };
  exchange_if_lower(at::x1, at::x2);
  exchange_if_lower(at::x1, at::x3);
  exchange_if_lower(at::x2, at::x3);
}

}  // namespace

void fill_glass_triangle(DataBlock& db, Page& target) {
  sort_points(db);
  const Point p1{db.x1(), db.y1()};
  const Point p2{db.x2(), db.y2()};
  const Point p3{db.x3(), db.y3()};

  // The two short edges make one sequence of rows in right_edges.
  EdgeRecorder right(db, at::right_edges);
  bool flag = true;
  if (!walk_edge(db, p1, p2, +1, right, flag)) return;
  if (!walk_edge(db, p2, p3, -1, right, flag)) return;
  // The long edge, plus one closing entry for the row of point 3.
  EdgeRecorder left(db, at::left_edges);
  flag = true;
  if (!walk_edge(db, p1, p3, +1, left, flag)) return;
  left.record(p3.x);

  // Rows y1 .. y3 - 1, at most one table's worth of them.
  const i16 rows = wrap16(p3.y - p1.y);
  const int drawn = rows < kTableEntries ? rows : kTableEntries;
  const u16 colour = db.draw_colour();
  for (int k = 0; k < drawn; ++k) {
    const i16 l = db.word(at::left_edges, k);
    const i16 r = db.word(at::right_edges, k);
    const i16 lo = l < r ? l : r;
    const i16 hi = l < r ? r : l;
    db.i16_at(kRowLo) = lo;
    db.i16_at(kRowHi) = hi;
    const int width = hi - lo;  // 0..65535, no wrap
    auto offset = static_cast<u16>((p1.y + k) * kRow + lo);
    if (width == 0) continue;
    if (width == 1) {
      target[offset] = blend(target[offset], colour);
      continue;
    }
    u8 last = 0;
    for (int i = 0; i < width; ++i, ++offset) {
      last = blend(target[offset], colour);
      target[offset] = last;
    }
    // The span's last blended value is copied, unblended, onto hi and hi + 1.
    target[offset] = last;
    target[static_cast<u16>(offset + 1)] = last;
  }
}

}  // namespace ag
