// The glass filler: sort the points by y, walk the three edges recording one
// x per row, then blend one span per row between the two recorded x values.
// The walks use signed 16-bit differences and error terms that wrap, take a
// minor step only while e > 0, and leave their working values in the block,
// where the generator samples them.
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/mesh.h"
#include "mesh/raster.h"

namespace ag {

namespace {

constexpr int kRow = 320;
// Entries per edge table; one per row of a triangle.
constexpr int kTableEntries = 320;
static_assert(at::left_edges + 2 * kTableEntries <= 65536 && at::right_edges + 2 * kTableEntries <= 65536);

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

using raster::load_i16;
using raster::Point;
using raster::store_i16;

// Consecutive entries of one edge table, gathered in a local array and
// written into the block once the walks are done (entries past the table's
// end are not written: a triangle taller than the table simply stops
// recording). Kept apart from the block, the walk's stores cannot be taken
// for stores into the recorder, so its count stays in a register.
struct EdgeRecorder {
  i16 entries[kTableEntries + 1];  // the last is a slot for unrecorded visits
  int next = 0;
  void record(i16 x) {
    if (next < kTableEntries) entries[next] = x;
    ++next;
  }
  // Records x when `yes`, without a branch: the position is stored either
  // way (past the table, or while not recording, into a slot that nothing
  // reads back, or into the next slot, which a later record overwrites).
  void record_if(bool yes, i16 x) {
    entries[next < kTableEntries ? next : kTableEntries] = x;
    next += yes ? 1 : 0;
  }
  int recorded() const { return next < kTableEntries ? next : kTableEntries; }
  // Both tables lie whole inside the block, so on a little-endian machine
  // the entries go in as one copy of their bytes.
  void write(u8* block, u16 table) const {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(block + table, entries, sizeof(i16) * static_cast<std::size_t>(recorded()));
    } else {
      for (int k = 0; k < recorded(); ++k) store_i16(block, static_cast<u16>(table + 2 * k), entries[k]);
    }
  }
  // Entry k as the block holds it after the call: recorded now, or as before.
  i16 entry(const u8* block, u16 table, int k) const {
    return k < recorded() ? entries[k] : load_i16(block, static_cast<u16>(table + 2 * k));
  }
};

// The recorded entries of a walk without its error chain. With e starting at
// 2m - n and a minor step whenever e > 0, the number of minor steps before
// iteration i is k_i = floor((2m i + n - 1) / 2n). A y-major walk visits a
// new row at every iteration, at x = xa + dir k_i. An x-major walk moves
// along x at every iteration and reaches row ya + j (j >= 1) at the first
// iteration with k_i >= j, i_j = ceil((2n j - n + 1) / 2m), the last row it
// reaches being ya + k_(n-1); its last iteration made a minor step (so the
// next walk records its first position) when k_(n-1) < m. The quotients come
// from the tabled reciprocals, exact for walks this short.
//
// Both kinds record x_a first when the flag is set (k_0 is 0), then a run
// of entries x_a + dir floor(P / 2^40) with P growing by a fixed step: for
// a y-major walk the n - 1 iterations after the first, for an x-major one
// the rows 1 .. k_(n-1) (none when m is 0, where the reciprocal entry 0 is
// 0). The kind only picks the run's numbers, so one loop serves both, and
// the flag goes in without a branch: a walk's kind and the flag follow the
// triangle's shape, which a predictor does not learn.
void walk_closed(int xa, int n, int m, int dir, bool x_major, EdgeRecorder& out, bool& flag) {
  const auto un = static_cast<unsigned>(n);
  const auto um = static_cast<unsigned>(m);
  const u64 rn = raster::kHalfReciprocal[un];
  const u64 rm = raster::kHalfReciprocal[um];
  const auto rows = static_cast<int>((u64{2 * um * (un - 1) + un - 1} * rn) >> 40);
  const int count = x_major ? rows : n - 1;
  u64 p = x_major ? u64{un + 2 * um} * rm : u64{2 * um + un - 1} * rn;
  const u64 dp = x_major ? u64{2 * un} * rm : u64{2 * um} * rn;
  out.record_if(flag, static_cast<i16>(xa));
  for (int i = 0; i < count; ++i, p += dp) out.record(static_cast<i16>(xa + dir * static_cast<int>(p >> 40)));
  flag = !x_major || rows < m;
}

// The scratch words of the last walk, kept in registers during the walks
// and stored once: a walk overwrites every word but the x-major flag, which
// only a walk that passes its length test sets.
struct WalkScratch {
  i16 e, inc1, dy, inc2, adx, major_x, minor_x;
  bool x_major_set = false;
  i16 x_major;
  void store(u8* block) const {
    store_i16(block, kStartError, e);
    store_i16(block, kInc1, inc1);
    store_i16(block, kDy, dy);
    store_i16(block, kInc2, inc2);
    store_i16(block, kAbsDx, adx);
    store_i16(block, kMajorXStep, major_x);
    store_i16(block, kMinorXStep, minor_x);
    if (x_major_set) store_i16(block, kXMajor, x_major);
  }
};

// One edge walk from a to b (b.y >= a.y). `flag` is the record flag: a
// visited position is recorded while it is set, and it is set again after
// every iteration that moved to a new row. Returns false when the walk has
// no length, which stops the whole filler.
bool walk_edge(WalkScratch& sc, Point a, Point b, int zero_dx_direction, EdgeRecorder& out, bool& flag, bool closed) {
  const i16 dx = wrap16(b.x - a.x);
  const i16 dy = wrap16(b.y - a.y);
  const i16 adx = dx < 0 ? wrap16(-dx) : dx;
  const bool x_major = adx >= dy;
  const i16 n = x_major ? adx : dy;
  const i16 m = x_major ? dy : adx;
  i16 e = wrap16(2 * m - n);
  const i16 inc1 = wrap16(2 * m);
  const i16 inc2 = wrap16(2 * m - 2 * n);
  const int dir = (dx > 0) - (dx < 0) + (dx == 0) * zero_dx_direction;
  const int major_x = x_major ? dir : 0;  // x change at every iteration
  const int minor_x = x_major ? 0 : dir;  // x change at a minor step

  sc.e = e;
  sc.inc1 = inc1;
  sc.dy = dy;
  sc.inc2 = inc2;
  sc.adx = adx;
  sc.major_x = static_cast<i16>(major_x);
  sc.minor_x = static_cast<i16>(minor_x);
  if (n <= 0) return false;
  sc.x_major_set = true;
  sc.x_major = x_major ? 1 : 0;

  if (closed && n < raster::kShortWalk && m >= 0) {
    walk_closed(a.x, n, m, dir, x_major, out, flag);
    return true;
  }

  // The minor step is taken while e > 0, which follows the slope in no
  // pattern a predictor learns: the steps are masked in rather than branched
  // on. The error word rides in the upper half of a 32-bit word, where its
  // 16-bit wrap-around is the word's own.
  u32 err = static_cast<u32>(static_cast<u16>(e)) << 16;
  const u32 err_minor = static_cast<u32>(static_cast<u16>(inc2)) << 16;
  const u32 err_turn = static_cast<u32>(static_cast<u16>(inc1 - inc2)) << 16;
  int x = a.x;
  bool record = flag;
  if (!x_major) {
    // Every iteration moves down a row, so every position is recorded
    // (after the first, which the flag decides).
    for (int i = 0; i < n; ++i) {
      out.record_if(record, static_cast<i16>(x));
      const u32 minor = 0u - static_cast<u32>(static_cast<i32>(err) > 0);
      err += err_minor + (err_turn & ~minor);
      x += static_cast<int>(static_cast<u32>(minor_x) & minor);
      record = true;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      out.record_if(record, static_cast<i16>(x));
      const bool minor = static_cast<i32>(err) > 0;
      const u32 mask = 0u - static_cast<u32>(minor);
      err += err_minor + (err_turn & ~mask);
      x += major_x;
      record = minor;
    }
  }
  flag = record;
  return true;
}

// The mean of the old pixel and the whole colour word, summed in 16 bits.
u8 blend(u8 old, u16 colour) { return static_cast<u8>(static_cast<u16>(old + colour) >> 1); }

#if defined(__SSE2__)
// Blends `width` bytes from `span` in steps of sixteen; the bytes of the last
// step past the span are stored back as they were. The mean with the colour
// word, (old + colour) >> 1 in 16 bits, keeps its low byte: that is the mean
// of old and the colour's low byte rounded down, plus 128 when the colour's
// bit 8 is set (higher bits shift out of the byte).
void blend_span(u8* span, int width, u16 colour) {
  const __m128i low = _mm_set1_epi8(static_cast<char>(colour & 0xFF));
  const __m128i one = _mm_set1_epi8(1);
  const __m128i top = _mm_set1_epi8(static_cast<char>((colour & 0x100) ? 0x80 : 0));
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (int i = 0; i < width; i += 16) {
    auto* at = reinterpret_cast<__m128i*>(span + i);
    const __m128i old = _mm_loadu_si128(at);
    // avg rounds up; take back the half where old and the colour differ in bit 0.
    __m128i mean = _mm_sub_epi8(_mm_avg_epu8(old, low), _mm_and_si128(_mm_xor_si128(old, low), one));
    mean = _mm_xor_si128(mean, top);
    const int left = width - i;
    if (left < 16) {
      const __m128i inside = _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(left)));
      mean = _mm_or_si128(_mm_and_si128(inside, mean), _mm_andnot_si128(inside, old));
    }
    _mm_storeu_si128(at, mean);
  }
}
#endif

#if defined(__SSE2__)
// Lanes below n set, for n = 0..16: the masks of a span's last step.
struct LaneMasks {
  alignas(16) u8 mask[17][16];
  constexpr LaneMasks() : mask{} {
    for (int n = 0; n <= 16; ++n)
      for (int i = 0; i < 16; ++i) mask[n][i] = i < n ? 0xFF : 0;
  }
};
constexpr LaneMasks kLaneMasks;

// The row loop with the colour's vectors made once and each row's entries
// read straight from the recorders: the same steps as the plain loop below
// (blend d bytes in steps of sixteen, the last masked, then copy the last
// blended value onto hi and hi + 1), where a span whose steps would reach
// past the page's end goes byte by byte with wrapped offsets.
void rows_sse2(u8* page, const i16* left, const i16* right, int drawn, i16 y1, u16 colour, i16& lo, i16& hi) {
  const __m128i low = _mm_set1_epi8(static_cast<char>(colour & 0xFF));
  const __m128i one = _mm_set1_epi8(1);
  const __m128i top = _mm_set1_epi8(static_cast<char>((colour & 0x100) ? 0x80 : 0));
  const auto mean_of = [&](__m128i old) {
    // avg rounds up; take back the half where old and the colour differ in bit 0.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(old, low), _mm_and_si128(_mm_xor_si128(old, low), one));
    return _mm_xor_si128(mean, top);
  };
  int row_start = y1 * kRow;
  for (int k = 0; k < drawn; ++k, row_start += kRow) {
    const i16 l = left[k];
    const i16 r = right[k];
    lo = l < r ? l : r;
    hi = l < r ? r : l;
    const int width = hi - lo;  // 0..65535, no wrap
    auto offset = static_cast<u16>(row_start + lo);
    if (width < 2) {
      if (width == 1) page[offset] = blend(page[offset], colour);
      continue;
    }
    if (offset + width + 16 <= 65536) {
      u8* span = page + offset;
      const u8 last = blend(span[width - 1], colour);
      int i = 0;
      for (; i + 16 <= width; i += 16) {
        auto* at = reinterpret_cast<__m128i*>(span + i);
        _mm_storeu_si128(at, mean_of(_mm_loadu_si128(at)));
      }
      if (i < width) {
        auto* at = reinterpret_cast<__m128i*>(span + i);
        const __m128i old = _mm_loadu_si128(at);
        const __m128i inside = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMasks.mask[width - i]));
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(inside, mean_of(old)), _mm_andnot_si128(inside, old)));
      }
      span[width] = last;
      span[width + 1] = last;
      continue;
    }
    u8 last = 0;
    for (int i = 0; i < width; ++i, ++offset) {
      last = blend(page[offset], colour);
      page[offset] = last;
    }
    page[offset] = last;
    page[static_cast<u16>(offset + 1)] = last;
  }
}
#endif

// The exchanges as selects: which points trade places follows the mesh's
// turn in no pattern a predictor learns.
void sort_points(Point (&p)[3]) {
  auto exchange_if_lower = [&p](int a, int b) {
    const bool swap = p[a].y > p[b].y;
    const Point first = swap ? p[b] : p[a];
    const Point second = swap ? p[a] : p[b];
    p[a] = first;
    p[b] = second;
  };
  exchange_if_lower(0, 1);
  exchange_if_lower(0, 2);
  exchange_if_lower(1, 2);
}


void glass(u8* block, Page& target, Point (&p)[3], u16 colour, bool fast) {
  const bool closed = fast;
  sort_points(p);
  const Point p1 = p[0];
  const Point p2 = p[1];
  const Point p3 = p[2];

  // The two short edges make one sequence of rows in right_edges; the long
  // edge, plus one closing entry for the row of point 3, goes in left_edges.
  // A walk that stops the filler leaves what the walks before it recorded.
  EdgeRecorder right;
  EdgeRecorder left;
  bool flag = true;
  WalkScratch scratch;
  bool whole = walk_edge(scratch, p1, p2, +1, right, flag, closed) && walk_edge(scratch, p2, p3, -1, right, flag, closed);
  if (whole) {
    flag = true;
    whole = walk_edge(scratch, p1, p3, +1, left, flag, closed);
    if (whole) left.record(p3.x);
  }
  scratch.store(block);
  right.write(block, at::right_edges);
  left.write(block, at::left_edges);
  if (!whole) return;

  // Rows y1 .. y3 - 1, at most one table's worth of them.
  const i16 rows = wrap16(p3.y - p1.y);
  const int drawn = rows < kTableEntries ? rows : kTableEntries;
  u8* page = target.data();
  i16 lo = 0;
  i16 hi = 0;
#if defined(__SSE2__)
  // Every row's two entries recorded by this call (so for the show's
  // triangles, whose rows all fit the tables), spans clear of the page's end.
  if (fast && left.recorded() >= drawn && right.recorded() >= drawn && drawn > 0) {
    rows_sse2(page, left.entries, right.entries, drawn, p1.y, colour, lo, hi);
    store_i16(block, kRowLo, lo);
    store_i16(block, kRowHi, hi);
    return;
  }
#endif
  for (int k = 0; k < drawn; ++k) {
    const i16 l = left.entry(block, at::left_edges, k);
    const i16 r = right.entry(block, at::right_edges, k);
    lo = l < r ? l : r;
    hi = l < r ? r : l;
    const int width = hi - lo;  // 0..65535, no wrap
    auto offset = static_cast<u16>((p1.y + k) * kRow + lo);
    if (width == 0) continue;
    if (width == 1) {
      target[offset] = blend(target[offset], colour);
      continue;
    }
#if defined(__SSE2__)
    // Sixteen pixels per step, the last step masked to the span, where the
    // steps (which may reach up to 15 bytes past the span and rewrite them
    // unchanged) and the two copies after the span stay inside the page.
    if (offset + ((width + 15) & ~15) <= 65536 && offset + width + 2 <= 65536) {
      u8* span = page + offset;
      // Each byte is blended once, so the last value follows from the old
      // byte; taking it first spares a read of what the steps store.
      const u8 last = blend(span[width - 1], colour);
      blend_span(span, width, colour);
      // The span's last blended value is copied, unblended, onto hi and hi + 1.
      span[width] = last;
      span[width + 1] = last;
      continue;
    }
#endif
    if (offset + width + 2 <= 65536) {
      u8* span = page + offset;
      const u8 last = blend(span[width - 1], colour);
      for (int i = 0; i < width; ++i) span[i] = blend(span[i], colour);
      span[width] = last;
      span[width + 1] = last;
      continue;
    }
    u8 last = 0;
    for (int i = 0; i < width; ++i, ++offset) {
      last = blend(target[offset], colour);
      target[offset] = last;
    }
    target[offset] = last;
    target[static_cast<u16>(offset + 1)] = last;
  }
  if (drawn > 0) {
    store_i16(block, kRowLo, lo);
    store_i16(block, kRowHi, hi);
  }
}

}  // namespace

namespace raster {

void glass_triangle(u8* block, Page& target, Point (&p)[3], u16 colour) { glass(block, target, p, colour, true); }

void glass_triangle_stepwise(u8* block, Page& target, Point (&p)[3], u16 colour) {
  glass(block, target, p, colour, false);
}

}  // namespace raster

void fill_glass_triangle(DataBlock& db, Page& target) {
  u8* block = db.bytes().data();
  Point p[3] = {{load_i16(block, at::x1), load_i16(block, at::y1)},
                {load_i16(block, at::x2), load_i16(block, at::y2)},
                {load_i16(block, at::x3), load_i16(block, at::y3)}};
  raster::glass_triangle(block, target, p, db.draw_colour());
  // The points stay sorted in the registers.
  store_i16(block, at::x1, p[0].x);
  store_i16(block, at::y1, p[0].y);
  store_i16(block, at::x2, p[1].x);
  store_i16(block, at::y2, p[1].y);
  store_i16(block, at::x3, p[2].x);
  store_i16(block, at::y3, p[2].y);
}

}  // namespace ag
