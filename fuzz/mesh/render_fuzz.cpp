// Rotation, projection and mesh rendering with any angles (above 255
// included), offsets (a divisor of 0 included), vertex indices (past the
// table included), vertex coordinates and triangle counts (0 included), in
// wire and glass mode. rotate_vertex must match the fixed-point formulas
// with the angle taken modulo 256; render_mesh must write only the fields
// it and its drawers own, leave work_count 0 and the table position at
// 6 x triangle_count, keep WorkPage untouched in wire mode, and agree with a
// run on copies.
#include "fuzz_support.h"
#include "mesh/mesh.h"

using namespace ag;

namespace {

i16 fixed(std::int64_t sum) { return static_cast<i16>(static_cast<i32>(static_cast<u32>(sum)) >> 8); }

Vertex rotate_reference(const DataBlock& db, Vertex v) {
  auto sc = [&db](u16 angle, i16& s, i16& c) {
    s = db.word(at::sine_table, angle % 256);
    c = db.word(at::sine_table, angle % 256 + 64);
  };
  i16 s, c;
  std::int64_t x = v.x, y = v.y, z = v.z;
  sc(db.angle_a(), s, c);
  const i16 y_a = fixed(c * y - s * z), z_a = fixed(s * y + c * z);
  y = y_a;
  z = z_a;
  sc(db.angle_b(), s, c);
  const i16 x_b = fixed(c * x + s * z), z_b = fixed(c * z - s * x);
  x = x_b;
  z = z_b;
  sc(db.angle_c(), s, c);
  const i16 x_c = fixed(c * x - s * y), y_c = fixed(s * x + c * y);
  return {x_c, y_c, static_cast<i16>(z)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const u8 mode = in.u8v();
  auto db = fuzz::make_block(in);
  db->angle_a() = in.u16v();
  db->angle_b() = in.u16v();
  db->angle_c() = in.u16v();

  if (mode % 4 == 0) {
    const Vertex v{in.i16v(), in.i16v(), in.i16v()};
    const auto before = fuzz::clone(*db);
    const Vertex r = rotate_vertex(*db, v);
    FUZZ_CHECK(r == rotate_vertex(*db, v));
    FUZZ_CHECK(r == rotate_reference(*db, v));
    FUZZ_CHECK(fuzz::same(*db, *before));
    return 0;
  }

  db->offset_x() = in.i16v();
  db->offset_y() = in.i16v();
  db->offset_z() = in.i16v();
  db->fill_mode() = (mode & 4) ? u8{1} : in.u8v();
  db->draw_colour() = in.u16v();
  // Few triangles per input: each may be a huge glass fill.
  const u16 count = in.u8v() % 5;
  db->triangle_count() = count;
  for (int k = 0; k < 3 * count && in.left() >= 2; ++k) {
    const u16 index = in.u16v();
    // Mostly real vertices, sometimes any index at all.
    db->u16_at(static_cast<u16>(at::triangle_table + 2 * k)) = (index & 0x8000) ? index : static_cast<u16>(index % 225);
  }
  auto target = fuzz::make_page(in);
  auto work = fuzz::make_page(in);

  const auto db_before = fuzz::clone(*db);
  const auto work_before = fuzz::clone(*work);
  auto db2 = fuzz::clone(*db);
  auto target2 = fuzz::clone(*target);
  auto work2 = fuzz::clone(*work);
  render_mesh(*db, *target, *work);
  render_mesh(*db2, *target2, *work2);
  FUZZ_CHECK(fuzz::same(*db, *db2));
  FUZZ_CHECK(fuzz::same(*target, *target2));
  FUZZ_CHECK(fuzz::same(*work, *work2));

  FUZZ_CHECK(db->work_count() == 0);
  FUZZ_CHECK(db->u16_at(at::mesh_position) == static_cast<u16>(6 * count));
  if (db->fill_mode() != 1) FUZZ_CHECK(fuzz::same(*work, *work_before));
  // Point registers through the filler's step words; the renderer's own
  // working words; the projection scratch up to the rotated coordinates.
  fuzz::check_changes_within(db_before->bytes(), db->bytes(),
                             {{at::x1, static_cast<unsigned>(at::angle_b - at::x1)},
                              {at::rotate_scratch, 4},
                              {at::projection, static_cast<unsigned>(at::rng_state - at::projection)}},
                             "render_mesh");
  return 0;
}
