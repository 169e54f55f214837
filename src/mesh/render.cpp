// The mesh renderer: rotate and project the three vertices of each triangle
// into the point registers, then hand the triangle to the wire drawer or the
// glass filler. The working words it leaves (table position, numerators,
// divisor, rotated coordinates) are sampled later by the generator, so they
// are stored exactly as the renderer's own working storage would hold them.
#include "mesh/mesh.h"

namespace ag {

namespace {

constexpr int kRecordBytes = 6;
constexpr u16 kXNumerator = at::projection + 0;
constexpr u16 kYNumerator = at::projection + 4;
constexpr u16 kDivisor = at::projection + 8;
// A vertex on the eye plane (divisor 0) projects to the largest coordinate.
constexpr u16 kZeroDivisorQuotient = 0xFFFF;
constexpr u8 kGlassMode = 1;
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

}  // namespace

void render_mesh(DataBlock& db, Page& target, Page& work) {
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
