// The mesh renderer: rotate and project the three vertices of each triangle
// into the point registers, then hand the triangle to the wire drawer or the
// glass filler. The working words it leaves (table position, numerators,
// divisor, rotated coordinates) are sampled later by the generator, so they
// are stored exactly as the renderer's own working storage would hold them.
#include <algorithm>
#include <iterator>
#include <utility>

#include "mesh/mesh.h"
#include "mesh/line_walk.h"
#include "mesh/raster.h"

namespace ag {

namespace {

constexpr int kRecordBytes = 6;
constexpr u16 kXNumerator = at::projection + 0;
constexpr u16 kYNumerator = at::projection + 4;
constexpr u16 kDivisor = at::projection + 8;
// A vertex on the eye plane (divisor 0) projects to the largest coordinate.
constexpr u16 kZeroDivisorQuotient = 0xFFFF;
constexpr u8 kGlassMode = kGlassFillMode;
constexpr u16 kGlassWireColour = 120;

// Offsets of the point registers of point k (0..2).
constexpr u16 kPointX[3] = {at::x1, at::x2, at::x3};
constexpr u16 kPointY[3] = {at::y1, at::y2, at::y3};

Vertex load_vertex(const DataBlock& db, u16 index) {
  // The record offset is 6 x index in 16 bits; an index past the table reads
  // whatever six bytes of the block lie there, never outside the block.
  const auto base = static_cast<u16>(at::vertex_table + kRecordBytes * index);
  return {db.i16_at(base), db.i16_at(static_cast<u16>(base + 2)), db.i16_at(static_cast<u16>(base + 4))};
}

u16 project(u32 numerator, u16 divisor) {
  if (divisor == 0) return kZeroDivisorQuotient;
  return static_cast<u16>(numerator / divisor);
}

// Rotates and projects vertex `index` as point k of the current triangle.
void place_point(DataBlock& db, int k, u16 index) {
  const Vertex r = rotate_vertex(db, load_vertex(db, index));
  // Unsigned 16-bit sums: a negative sum counts as a large positive one.
  const u32 x_num = static_cast<u32>(static_cast<u16>(r.x + db.offset_x())) << 8;
  const u32 y_num = static_cast<u32>(static_cast<u16>(r.y + db.offset_y())) << 8;
  const auto divisor = static_cast<u16>(r.z + db.offset_z());
  db.u32_at(kXNumerator) = x_num;
  db.u32_at(kYNumerator) = y_num;
  db.u32_at(kDivisor) = divisor;
  db.i16_at(at::rotated_z) = r.z;
  db.word(at::rotated_xy, 2 * k) = r.x;
  db.word(at::rotated_xy, 2 * k + 1) = r.y;
  db.u16_at(kPointX[k]) = project(x_num, divisor);
  db.u16_at(kPointY[k]) = project(y_num, divisor);
}

// What one vertex becomes: its rotation and the projection's working values.
struct Projected {
  Vertex r;
  u32 x_num, y_num;
  u16 divisor;
  u16 sx, sy;
};

Projected project_vertex(const Rotation& rot, Vertex v, i16 off_x, i16 off_y, i16 off_z) {
  Projected p{};
  p.r = rot.apply(v);
  p.x_num = static_cast<u32>(static_cast<u16>(p.r.x + off_x)) << 8;
  p.y_num = static_cast<u32>(static_cast<u16>(p.r.y + off_y)) << 8;
  p.divisor = static_cast<u16>(p.r.z + off_z);
  p.sx = project(p.x_num, p.divisor);
  p.sy = project(p.y_num, p.divisor);
  return p;
}

// Vertices whose projections are kept for the rest of a call.
constexpr unsigned kCachedVertices = 256;

// The screen points of vertices 0 .. count - 1 (count at most
// kCachedVertices), as project_vertex gives them, for many vertices side by
// side: the turns in 32-bit lanes (Rotation::turn, as apply() makes them),
// and the quotients through single floats. That division
// is exact: a numerator n below 2^24 and a divisor d below 2^16 are exact
// as floats, and the rounded quotient is off by at most half a unit of its
// last place, at most n / d / 2^24 < 1 / d, while a quotient that is not
// whole lies at least 1 / d below the next whole number; so cutting off the
// fraction gives the integer quotient.
[[gnu::always_inline]] inline void project_points_body(const DataBlock& db, const Rotation::Factors& f, i16 off_x,
                                                       i16 off_y, i16 off_z, unsigned count, raster::Point* out) {
  alignas(32) i32 xs[kCachedVertices];
  alignas(32) i32 ys[kCachedVertices];
  alignas(32) i32 zs[kCachedVertices];
  for (unsigned i = 0; i < count; ++i) {
    const Vertex v = load_vertex(db, static_cast<u16>(i));
    xs[i] = v.x;
    ys[i] = v.y;
    zs[i] = v.z;
  }
  alignas(32) i32 px[kCachedVertices];
  alignas(32) i32 py[kCachedVertices];
  for (unsigned i = 0; i < count; ++i) {
    i32 x = xs[i], y = ys[i], z = zs[i];
    Rotation::turn(f, x, y, z);
    const i32 x_num = static_cast<i32>(static_cast<u16>(x + off_x)) << 8;
    const i32 y_num = static_cast<i32>(static_cast<u16>(y + off_y)) << 8;
    const i32 divisor = static_cast<u16>(z + off_z);
    // A divisor of 0 divides by 1 and then takes the eye plane's quotient,
    // as masks: a select here would keep the loop from going wide.
    const i32 eye_plane = -static_cast<i32>(divisor == 0);
    const float d = static_cast<float>(divisor | (eye_plane & 1));
    const i32 qx = static_cast<i32>(static_cast<float>(x_num) / d);
    const i32 qy = static_cast<i32>(static_cast<float>(y_num) / d);
    px[i] = (qx & ~eye_plane) | (i32{kZeroDivisorQuotient} & eye_plane);
    py[i] = (qy & ~eye_plane) | (i32{kZeroDivisorQuotient} & eye_plane);
  }
  for (unsigned i = 0; i < count; ++i) out[i] = {static_cast<i16>(px[i]), static_cast<i16>(py[i])};
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void project_points_avx2(const DataBlock& db, const Rotation::Factors& f, i16 off_x,
                                                         i16 off_y, i16 off_z, unsigned count, raster::Point* out) {
  project_points_body(db, f, off_x, off_y, off_z, count, out);
}
#endif

void project_points(const DataBlock& db, const Rotation& rot, i16 off_x, i16 off_y, i16 off_z, unsigned count,
                    raster::Point* out) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    project_points_avx2(db, rot.factors(), off_x, off_y, off_z, count, out);
    return;
  }
#endif
  project_points_body(db, rot.factors(), off_x, off_y, off_z, count, out);
}

// Whether `size` bytes from `first` touch what a call writes: the point
// registers through the glass filler's scratch, the table position, and the
// projection words. A range that wraps past 65535 counts as touching.
bool overlaps_written(u16 first, unsigned size) {
  constexpr struct {
    unsigned begin, end;
  } kWritten[] = {{at::x1, at::fill_steps + 8}, {at::mesh_position, at::mesh_position + 2},
                  {at::projection, at::rotated_xy + 12}};
  const unsigned end = first + size;
  if (end > 65536) return true;
  for (const auto& w : kWritten)
    if (first < w.end && end > w.begin) return true;
  return false;
}

// Records of the triangle table that lie before the projection words.
constexpr unsigned kUnaliasedTriangles = (at::projection - at::triangle_table) / kRecordBytes;
// A wire line waiting to be drawn: where it starts, its major and minor
// distances and its two steps.
struct PendingLine {
  u16 offset, n, m;
  i16 straight, turn;
};
// Room for every line of a call, kept off the stack (which the browser
// build keeps small); the renderer runs on one thread.
thread_local PendingLine pending_store[3 * kUnaliasedTriangles];
thread_local PendingLine sorted_store[3 * kUnaliasedTriangles];
// Lengths sorted apart; longer lines share the last bucket.
constexpr unsigned kLengthBuckets = 64;

// The renderer when nothing it reads can change under it: the triangle
// records and every vertex record they name lie outside the bytes that the
// drawers and the projection write. Then a vertex projects to the same point
// every time a triangle names it, so each is projected once per call, and
// the working words are stored once, as the last triangle leaves them
// (nothing reads them during the call; they only matter afterwards).
// Returns false, having changed nothing, when that does not hold.
bool render_mesh_unaliased(DataBlock& db, Page& target, Page& work) {
  const unsigned count = db.triangle_count();
  if (count == 0 || count > kUnaliasedTriangles) return false;
  const u8* records = db.bytes().data() + at::triangle_table;
  const auto index_of = [records](unsigned k) { return static_cast<u16>(records[2 * k] | (records[2 * k + 1] << 8)); };
  u16 max_index = 0;
  for (unsigned k = 0; k < 3 * count; ++k) max_index = std::max(max_index, index_of(k));
  // Records 0 .. max_index side by side clear of what the call writes (the
  // show's meshes) means every record named is; otherwise each is checked.
  if (overlaps_written(at::vertex_table, kRecordBytes * (max_index + 1u))) {
    for (unsigned k = 0; k < 3 * count; ++k)
      if (overlaps_written(static_cast<u16>(at::vertex_table + kRecordBytes * index_of(k)), kRecordBytes))
        return false;
  }

  const i16 off_x = db.offset_x();
  const i16 off_y = db.offset_y();
  const i16 off_z = db.offset_z();
  const Rotation rot(db);
  const auto projected = [&](u16 index) { return project_vertex(rot, load_vertex(db, index), off_x, off_y, off_z); };
  const auto point_of = [](const Projected& p) { return raster::Point{static_cast<i16>(p.sx), static_cast<i16>(p.sy)}; };

  // The screen point of every record. With small indices (the show's
  // meshes), every vertex up to the largest index is projected once, in one
  // pass; projecting one that no triangle names changes nothing.
  raster::Point record_points[3 * kUnaliasedTriangles];
  if (max_index < kCachedVertices) {
    raster::Point vertex_points[kCachedVertices];
    project_points(db, rot, off_x, off_y, off_z, max_index + 1u, vertex_points);
    for (unsigned k = 0; k < 3 * count; ++k) record_points[k] = vertex_points[index_of(k)];
  } else {
    for (unsigned k = 0; k < 3 * count; ++k) record_points[k] = point_of(projected(index_of(k)));
  }

  const bool glass = db.fill_mode() == kGlassMode;
  u8* block = db.bytes().data();
  u16 colour = db.draw_colour();
  Page& wire_page = glass ? work : target;
  // Every wire line of a call has one colour and lands on a page that
  // nothing else draws on during the call (in glass mode the fills go to
  // the other page), so a line drawn a second time, from the same start to
  // the same end, changes no pixel: shared edges of neighbouring triangles
  // are drawn once. The same two vertices in the same order give the same
  // screen points, hence the same pixels; a line drawn the other way round
  // may differ in its middle pixels and is drawn. Only the last line's
  // scratch is kept, and that follows from its end points.
  const bool skip_repeats = max_index < kCachedVertices && (!glass || &target != &work);
  u64 drawn[kCachedVertices * kCachedVertices / 64];
  if (skip_repeats) std::fill(std::begin(drawn), std::end(drawn), u64{0});
  // For the same reasons the lines of a call may be drawn in any order, and
  // after the fills: they are drawn shortest first, so that lines of one
  // length come one after another and the end of each line's loop is
  // foreseen rather than missed once a line.
  unsigned pending_lines = 0;
  u8 wire_colour = 0;
  const auto wire = [&](u16 ia, raster::Point a, u16 ib, raster::Point b, u8 c) {
    if (!skip_repeats) {
      raster::line_detail::pixels(wire_page.data(), a, b, c);
      return;
    }
    const unsigned key = ia * kCachedVertices + ib;
    const u64 bit = u64{1} << (key & 63);
    if (drawn[key >> 6] & bit) return;
    drawn[key >> 6] |= bit;
    const auto s = raster::line_detail::setup(a, b);
    const auto offset = static_cast<u16>(a.y * kWidth + a.x);
    if (!raster::line_detail::closed_form_fits(s)) {
      raster::line_detail::walk_steps(wire_page.data(), offset, s, c);
      return;
    }
    wire_colour = c;
    pending_store[pending_lines++] = {offset, static_cast<u16>(s.n), static_cast<u16>(s.m), static_cast<i16>(s.straight),
                                 static_cast<i16>(s.diagonal - s.straight)};
  };
  raster::Point points[3]{};
  for (unsigned t = 0; t < count; ++t) {
    u16 index[3];
    for (unsigned k = 0; k < 3; ++k) {
      index[k] = index_of(3 * t + k);
      points[k] = record_points[3 * t + k];
    }
    if (glass) {
      // The filler sorts the points and the wire pass draws the sorted ones;
      // sorting them here first, with the same exchanges, keeps each point's
      // vertex beside it (the filler then finds them in order).
      // As selects: which points trade places follows no learnable pattern.
      const auto exchange_if_lower = [&](int a, int b) {
        const bool swap = points[a].y > points[b].y;
        const raster::Point pa = swap ? points[b] : points[a];
        const raster::Point pb = swap ? points[a] : points[b];
        const u16 ia = swap ? index[b] : index[a];
        const u16 ib = swap ? index[a] : index[b];
        points[a] = pa;
        points[b] = pb;
        index[a] = ia;
        index[b] = ib;
      };
      exchange_if_lower(0, 1);
      exchange_if_lower(0, 2);
      exchange_if_lower(1, 2);
      raster::glass_triangle(block, target, points, colour);
      colour = kGlassWireColour;
    }
    const auto c = static_cast<u8>(colour);
    wire(index[0], points[0], index[1], points[1], c);
    wire(index[0], points[0], index[2], points[2], c);
    wire(index[1], points[1], index[2], points[2], c);
  }
  if (pending_lines > 0) {
    // A counting sort by length, the long ones together at the end.
    unsigned first[kLengthBuckets + 1] = {};
    for (unsigned i = 0; i < pending_lines; ++i) ++first[std::min<unsigned>(pending_store[i].n, kLengthBuckets - 1) + 1];
    for (unsigned b = 1; b <= kLengthBuckets; ++b) first[b] += first[b - 1];
    for (unsigned i = 0; i < pending_lines; ++i)
      sorted_store[first[std::min<unsigned>(pending_store[i].n, kLengthBuckets - 1)]++] = pending_store[i];
    u8* page = wire_page.data();
    for (unsigned i = 0; i < pending_lines; ++i) {
      const PendingLine& l = sorted_store[i];
      raster::line_detail::walk_closed(page, l.offset, l.n, l.m, static_cast<u32>(static_cast<int>(l.straight)),
                                       static_cast<u32>(static_cast<int>(l.turn)), wire_colour);
    }
  }
  const raster::LineWalk walk = raster::line_walk(points[1], points[2]);
  // The working words are the last triangle's.
  const unsigned last_record = 3 * (count - 1);
  const Projected last[3] = {projected(index_of(last_record)), projected(index_of(last_record + 1)),
                             projected(index_of(last_record + 2))};

  // The registers and scratch as the last triangle's drawers leave them.
  raster::store_line_walk(block, walk);
  raster::store_wire_registers(block, points[1], points[2]);
  raster::store_i16(block, at::x3, points[2].x);
  raster::store_i16(block, at::y3, points[2].y);
  db.draw_colour() = colour;
  for (int k = 0; k < 3; ++k) {
    db.word(at::rotated_xy, 2 * k) = last[k].r.x;
    db.word(at::rotated_xy, 2 * k + 1) = last[k].r.y;
  }
  db.u32_at(kXNumerator) = last[2].x_num;
  db.u32_at(kYNumerator) = last[2].y_num;
  db.u32_at(kDivisor) = last[2].divisor;
  db.i16_at(at::rotated_z) = last[2].r.z;
  db.u16_at(at::mesh_position) = static_cast<u16>(kRecordBytes * count);
  db.work_count() = 0;
  return true;
}

}  // namespace

void render_mesh(DataBlock& db, Page& target, Page& work) {
  if (render_mesh_unaliased(db, target, work)) return;
  // The general walk, for tables that reach into what the call writes.
  // A count of 0 draws nothing (rather than running through 65536 records).
  db.work_count() = db.triangle_count();
  u16 position = 0;
  db.u16_at(at::mesh_position) = position;
  while (db.work_count() != 0) {
    for (int k = 0; k < 3; ++k) {
      const auto record = static_cast<u16>(at::triangle_table + position + 2 * k);
      place_point(db, k, db.u16_at(record));
    }
    if (db.fill_mode() == kGlassMode) {
      fill_glass_triangle(db, target);
      db.draw_colour() = kGlassWireColour;
      draw_wire_triangle(db, work);
    } else {
      draw_wire_triangle(db, target);
    }
    position = static_cast<u16>(position + kRecordBytes);
    db.u16_at(at::mesh_position) = position;
    db.work_count() = static_cast<u16>(db.work_count() - 1);
  }
}

}  // namespace ag
