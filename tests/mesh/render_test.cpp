#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "mesh/mesh.h"
#include "data/meshes.h"
#include "mesh_fixture.h"

namespace ag {
namespace {

using mesh_test::block_with_sines;
using mesh_test::nonzero_offsets;
using mesh_test::offset_of;
using mesh_test::set_points;
using mesh_test::stored_block;

struct RotationCase {
  const char* what;
  u16 a, b, c;
  Vertex in, out;
};

const RotationCase kRotations[] = {
    {"no rotation", 0, 0, 0, {100, 200, 300}, {100, 200, 300}},
    {"no rotation, extremes", 0, 0, 0, {-32768, 32767, -1}, {-32768, 32767, -1}},
    {"angle_c 64", 0, 0, 64, {100, 200, 300}, {-200, 100, 300}},
    {"angle_a 64", 64, 0, 0, {100, 200, 300}, {100, -300, 200}},
    {"angle_b 64", 0, 64, 0, {100, 200, 300}, {300, 200, -100}},
    // The shift rounds towards minus infinity.
    {"angle_c 1, negative x", 0, 0, 1, {-1, 0, 0}, {-1, -1, 0}},
    {"angle_c 1, positive x", 0, 0, 1, {1, 0, 0}, {1, 0, 0}},
    // Steps run a, b, c, each on the previous step's output.
    {"a then b then c", 64, 64, 64, {100, 200, 300}, {300, 200, -100}},
    {"first terrain vertex", 200, 0, 0, {-750, -750, 124}, {-750, -25, 762}},
    {"angles are read modulo a full turn", 64 + 256, 0, 0, {100, 200, 300}, {100, -300, 200}},
};

TEST(RotateVertex, PlaneRotationsInEightBitFixedPoint) {
  auto db = block_with_sines();
  ASSERT_EQ(db->word(at::sine_table, 200), -252);
  ASSERT_EQ(db->word(at::sine_table, 264), 50);
  ASSERT_EQ(db->word(at::sine_table, 1), 6);
  for (const auto& c : kRotations) {
    db->angle_a() = c.a;
    db->angle_b() = c.b;
    db->angle_c() = c.c;
    EXPECT_EQ(rotate_vertex(*db, c.in), c.out) << c.what;
  }
}

TEST(RotateVertex, ExtremeProductsKeepBitsEightToTwentyThree) {
  // A table of -32768 everywhere: the products reach 2^30 and their sums 2^31,
  // past the signed 32-bit range. The result is still bits 8..23 of the
  // 32-bit sum (the sanitizer build also checks that nothing overflows).
  DataBlock db;
  for (int i = 0; i < 320; ++i) db.word(at::sine_table, i) = -32768;
  // a: Y = (2^30 + 32768 * 32767) >> 8 = 0x7FFF80 -> -128, Z = 32768 >> 8 = 128;
  // b: X = Z = (-32768 * 128) >> 8 = -16384;
  // c: X = (2^29 - 2^22) >> 8 = 0x1FC000 -> -16384, Y = (2^29 + 2^22) >> 8 = 0x204000 -> 16384.
  EXPECT_EQ(rotate_vertex(db, {0, -32768, 32767}), (Vertex{-16384, 16384, -16384}));
  // a: Z = 2^30 + 2^30 = 2^31 wraps to -2^31; shifted, its low 16 bits are 0.
  EXPECT_EQ(rotate_vertex(db, {0, -32768, -32768}), (Vertex{0, 0, 0}));
}

// One triangle of three vertex indices into the first records of the table.
void one_triangle_mesh(DataBlock& db, u16 i1, u16 i2, u16 i3) {
  db.triangle_count() = 1;
  db.u16_at(at::triangle_table) = i1;
  db.u16_at(at::triangle_table + 2) = i2;
  db.u16_at(at::triangle_table + 4) = i3;
}

void put_vertex(DataBlock& db, int index, Vertex v) {
  const auto base = static_cast<u16>(at::vertex_table + 6 * index);
  db.i16_at(base) = v.x;
  db.i16_at(static_cast<u16>(base + 2)) = v.y;
  db.i16_at(static_cast<u16>(base + 4)) = v.z;
}

struct ProjectionCase {
  const char* what;
  i16 ox, oy, oz;
  Vertex v;
  i16 sx, sy;
  u32 x_num, y_num, divisor;
};

const ProjectionCase kProjections[] = {
    {"origin, stored offsets", 1900, 1000, 4000, {0, 0, 0}, 121, 64, 486400, 256000, 4000},
    {"origin, globe offsets", 1600, 1400, 4000, {0, 0, 0}, 102, 89, 409600, 358400, 4000},
    // X + offset_x = -100 counts as 65436.
    {"negative sum is unsigned", 1900, 1000, 4000, {-2000, 0, 0}, 4187, 64, 16751616, 256000, 4000},
    // The quotient keeps its low 16 bits: 65535 * 256 / 1 = 16776960.
    {"quotient cut to 16 bits", 0, 0, 1, {-1, 1, 0}, -256, 256, 16776960, 256, 1},
    // A divisor of 0 projects to 0xFFFF on both axes.
    {"divisor 0", 1900, 1000, 4000, {5, 6, -4000}, -1, -1, 486400 + 1280, 256000 + 1536, 0},
};

TEST(RenderMesh, ProjectsIntoThePointRegistersAndLeavesItsWorkingWords) {
  for (const auto& c : kProjections) {
    auto db = block_with_sines();
    auto back = std::make_unique<Page>();
    auto work = std::make_unique<Page>();
    db->offset_x() = c.ox;
    db->offset_y() = c.oy;
    db->offset_z() = c.oz;
    put_vertex(*db, 0, c.v);
    one_triangle_mesh(*db, 0, 0, 0);
    render_mesh(*db, *back, *work);
    // A triangle of one point draws nothing; the wire drawer leaves point 2 in
    // point 1 and point 3 in point 2.
    const DataBlock& r = *db;
    for (const auto& [x, y] : {std::pair{r.x1(), r.y1()}, {r.x2(), r.y2()}, {r.x3(), r.y3()}}) {
      EXPECT_EQ(x, c.sx) << c.what;
      EXPECT_EQ(y, c.sy) << c.what;
    }
    EXPECT_EQ(db->u32_at(58093), c.x_num) << c.what;
    EXPECT_EQ(db->u32_at(58097), c.y_num) << c.what;
    EXPECT_EQ(db->u32_at(58101), c.divisor) << c.what;
    EXPECT_EQ(db->i16_at(58105), c.v.z) << c.what;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(db->word(58107, 2 * k), c.v.x) << c.what;
      EXPECT_EQ(db->word(58107, 2 * k + 1), c.v.y) << c.what;
    }
    EXPECT_TRUE(nonzero_offsets(*back).empty()) << c.what;
  }
}

TEST(RenderMesh, FirstTerrainTriangleOfTheFirstTerrainFrame) {
  auto db = stored_block();
  ASSERT_EQ(db->word(at::sine_table, 200), -252);
  ASSERT_EQ(db->word(at::sine_table, 264), 50);
  auto back = std::make_unique<Page>();
  auto work = std::make_unique<Page>();
  db->angle_a() = 200;
  db->triangle_count() = 1;
  db->draw_colour() = 254;
  db->u16_at(50653) = 0x5A5A;  // rotate_vertex never writes it
  render_mesh(*db, *back, *work);

  const i16 rotated[6] = {-750, -25, -750, -6, -600, -92};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(db->word(58107, k), rotated[k]) << k;
  EXPECT_EQ(db->i16_at(58105), 595);
  EXPECT_EQ(db->u32_at(58093), 1300u * 256);
  EXPECT_EQ(db->u32_at(58097), 908u * 256);
  EXPECT_EQ(db->u32_at(58101), 4595u);
  EXPECT_EQ(db->u16_at(50655), 6);
  EXPECT_EQ(db->u16_at(50653), 0x5A5A);
  EXPECT_EQ(db->work_count(), 0);
  EXPECT_EQ(db->draw_colour(), 254);
  // Projected (61, 52), (63, 55), (72, 50); the wire drawer shifts them down.
  EXPECT_EQ(db->x1(), 63);
  EXPECT_EQ(db->y1(), 55);
  EXPECT_EQ(db->x2(), 72);
  EXPECT_EQ(db->y2(), 50);
  EXPECT_EQ(db->x3(), 72);
  EXPECT_EQ(db->y3(), 50);
  EXPECT_EQ(db->reveal_row(), 63);
  EXPECT_EQ(db->u16_at(47393), 55);

  // The page holds exactly that wire triangle.
  DataBlock ref;
  auto expected = std::make_unique<Page>();
  set_points(ref, 61, 52, 63, 55, 72, 50);
  ref.draw_colour() = 254;
  draw_wire_triangle(ref, *expected);
  EXPECT_EQ(back->bytes(), expected->bytes());
  EXPECT_TRUE(nonzero_offsets(*work).empty());
}

TEST(RenderMesh, WorkingWordsFollowTheTriangleCount) {
  struct Case {
    u16 count;
    u16 position;
  };
  for (const Case c : {Case{1, 6}, Case{3, 18}, Case{392, 2352}, Case{0, 0}}) {
    auto db = stored_block();
    auto back = std::make_unique<Page>();
    auto work = std::make_unique<Page>();
    db->angle_a() = 200;
    db->triangle_count() = c.count;
    db->draw_colour() = 254;
    db->work_count() = 77;
    render_mesh(*db, *back, *work);
    EXPECT_EQ(db->u16_at(50655), c.position) << c.count;
    EXPECT_EQ(db->work_count(), 0) << c.count;
    // A count of 0 draws nothing at all.
    EXPECT_EQ(nonzero_offsets(*back).empty(), c.count == 0) << c.count;
    if (c.count == 0) {
      EXPECT_EQ(db->x1(), 0);
    }
  }
}

TEST(RenderMesh, LastTriangleLeavesItsRotatedPointsAndEachTriangleIsDrawn) {
  // Triangles 0..2 of the terrain drawn together equal the three drawn one by
  // one; the working words are those of the last one.
  auto all = stored_block();
  auto back = std::make_unique<Page>();
  auto work = std::make_unique<Page>();
  all->angle_a() = 200;
  all->angle_b() = 37;
  all->triangle_count() = 3;
  all->draw_colour() = 254;
  render_mesh(*all, *back, *work);

  auto separate = std::make_unique<Page>();
  auto last = stored_block();
  for (int t = 0; t < 3; ++t) {
    last = stored_block();
    last->angle_a() = 200;
    last->angle_b() = 37;
    last->draw_colour() = 254;
    one_triangle_mesh(*last, all->u16_at(static_cast<u16>(at::triangle_table + 6 * t)),
                      all->u16_at(static_cast<u16>(at::triangle_table + 6 * t + 2)),
                      all->u16_at(static_cast<u16>(at::triangle_table + 6 * t + 4)));
    render_mesh(*last, *separate, *work);
  }
  EXPECT_EQ(back->bytes(), separate->bytes());
  for (u16 o = 58093; o < 58119; ++o) EXPECT_EQ((*all)[o], (*last)[o]) << o;
  for (u16 o = at::x1; o < at::x1 + 12; ++o) EXPECT_EQ((*all)[o], (*last)[o]) << o;
}

// A block in which a vertex (X, Y, 0) projects to the screen point (X, Y).
std::unique_ptr<DataBlock> flat_projection() {
  auto db = block_with_sines();
  db->offset_x() = 0;
  db->offset_y() = 0;
  db->offset_z() = 256;
  return db;
}

TEST(RenderMesh, GlassModeFillsWithTheCallersColourOnceThen120) {
  auto db = flat_projection();
  auto back = std::make_unique<Page>();
  auto work = std::make_unique<Page>();
  // Two triangles apart from each other.
  put_vertex(*db, 0, {10, 10, 0});
  put_vertex(*db, 1, {40, 10, 0});
  put_vertex(*db, 2, {10, 40, 0});
  put_vertex(*db, 3, {110, 10, 0});
  put_vertex(*db, 4, {140, 10, 0});
  put_vertex(*db, 5, {110, 40, 0});
  const u16 tris[6] = {0, 1, 2, 3, 4, 5};
  for (int k = 0; k < 6; ++k) db->u16_at(static_cast<u16>(at::triangle_table + 2 * k)) = tris[k];
  db->triangle_count() = 2;
  db->fill_mode() = 1;
  db->draw_colour() = 125;
  render_mesh(*db, *back, *work);

  EXPECT_EQ(db->draw_colour(), 120);
  EXPECT_EQ((*back)[offset_of(15, 15)], 62);   // (0 + 125) / 2
  EXPECT_EQ((*back)[offset_of(115, 15)], 60);  // (0 + 120) / 2
  for (u16 o : nonzero_offsets(*back)) EXPECT_TRUE((*back)[o] == 62 || (*back)[o] == 60) << o;
  // The wire passes go to the work page, in 120.
  EXPECT_FALSE(nonzero_offsets(*work).empty());
  for (u16 o : nonzero_offsets(*work)) EXPECT_EQ((*work)[o], 120) << o;
  EXPECT_EQ((*work)[offset_of(10, 10)], 120);
  EXPECT_EQ((*work)[offset_of(110, 10)], 120);
  EXPECT_EQ((*work)[offset_of(15, 15)], 0);
}

TEST(RenderMesh, GlassWirePassUsesTheSortedPoints) {
  auto db = flat_projection();
  auto back = std::make_unique<Page>();
  auto work = std::make_unique<Page>();
  put_vertex(*db, 0, {10, 50, 0});
  put_vertex(*db, 1, {20, 10, 0});
  put_vertex(*db, 2, {30, 30, 0});
  one_triangle_mesh(*db, 0, 1, 2);
  db->fill_mode() = 1;
  db->draw_colour() = 120;
  render_mesh(*db, *back, *work);

  auto expected = std::make_unique<Page>();
  const int lines[3][4] = {{20, 10, 30, 30}, {20, 10, 10, 50}, {30, 30, 10, 50}};
  for (const auto& l : lines) {
    DataBlock ref;
    set_points(ref, l[0], l[1], l[2], l[3]);
    ref.draw_colour() = 120;
    draw_line(ref, *expected);
  }
  EXPECT_EQ(work->bytes(), expected->bytes());
  // The sorted points, after the wire pass shifted them down.
  EXPECT_EQ(db->x1(), 30);
  EXPECT_EQ(db->y1(), 30);
  EXPECT_EQ(db->x2(), 10);
  EXPECT_EQ(db->y2(), 50);
  EXPECT_EQ(db->x3(), 10);
  EXPECT_EQ(db->y3(), 50);

  // The filled page equals the filler run on the same points.
  DataBlock ref;
  auto filled = std::make_unique<Page>();
  set_points(ref, 10, 50, 20, 10, 30, 30);
  ref.draw_colour() = 120;
  fill_glass_triangle(ref, *filled);
  EXPECT_EQ(back->bytes(), filled->bytes());
}

TEST(RenderMesh, WireModeDrawsInRecordOrderIntoTheTargetOnly) {
  for (const u8 mode : {u8{0}, u8{2}, u8{255}}) {
    auto db = flat_projection();
    auto back = std::make_unique<Page>();
    auto work = std::make_unique<Page>();
    put_vertex(*db, 0, {10, 50, 0});
    put_vertex(*db, 1, {20, 10, 0});
    put_vertex(*db, 2, {30, 30, 0});
    one_triangle_mesh(*db, 0, 1, 2);
    db->fill_mode() = mode;
    db->draw_colour() = 77;
    render_mesh(*db, *back, *work);

    DataBlock ref;
    auto expected = std::make_unique<Page>();
    set_points(ref, 10, 50, 20, 10, 30, 30);
    ref.draw_colour() = 77;
    draw_wire_triangle(ref, *expected);
    EXPECT_EQ(back->bytes(), expected->bytes()) << int{mode};
    EXPECT_TRUE(nonzero_offsets(*work).empty()) << int{mode};
    EXPECT_EQ(db->draw_colour(), 77);
  }
}

TEST(RenderMesh, IndicesPastTheVertexTableReadTheBlockAtTheWrappedOffset) {
  // Index 10932: 6 * 10932 = 65592, which wraps to 56, so the record is the
  // six bytes at vertex_table + 56, put in place here as (100, 20, 0).
  auto db = flat_projection();
  auto back = std::make_unique<Page>();
  auto work = std::make_unique<Page>();
  const auto base = static_cast<u16>(at::vertex_table + 56);
  db->i16_at(base) = 100;
  db->i16_at(static_cast<u16>(base + 2)) = 20;
  db->i16_at(static_cast<u16>(base + 4)) = 0;
  one_triangle_mesh(*db, 10932, 10932, 10932);
  render_mesh(*db, *back, *work);
  EXPECT_EQ(db->x3(), 100);
  EXPECT_EQ(db->y3(), 20);
}

struct Extent {
  int min_x = 1 << 30, max_x = -(1 << 30), min_y = 1 << 30, max_y = -(1 << 30);
  u32 min_divisor = ~u32{0};
  void add(const DataBlock& db) {
    min_x = std::min<int>(min_x, db.x3());
    max_x = std::max<int>(max_x, db.x3());
    min_y = std::min<int>(min_y, db.y3());
    max_y = std::max<int>(max_y, db.y3());
    min_divisor = std::min(min_divisor, db.u32_at(58101));
  }
};

// Projects vertex i alone (a triangle of it three times) into (x3, y3).
void project_alone(DataBlock& db, Page& back, Page& work, int i) {
  one_triangle_mesh(db, static_cast<u16>(i), static_cast<u16>(i), static_cast<u16>(i));
  render_mesh(db, back, work);
}

TEST(RenderMesh, TerrainStaysOnScreenForEveryTurnAndHeight) {
  // angle_a 200, angle_c 0, any angle_b; the stored heights and every height
  // the scroll can bring in.
  auto db = stored_block();
  auto back = std::make_unique<Page>();
  auto work = std::make_unique<Page>();
  const auto grid = meshes::terrain_vertices();
  db->angle_a() = 200;
  Extent e;
  for (int height = -1; height <= 224; height += (height < 0 ? 1 : 32)) {
    for (int i = 0; i < 225; ++i) put_vertex(*db, i, {grid[3 * i], grid[3 * i + 1], height < 0 ? grid[3 * i + 2] : static_cast<i16>(height)});
    for (int b = 0; b < 256; ++b) {
      db->angle_b() = static_cast<u16>(b);
      for (int i = 0; i < 225; ++i) {
        project_alone(*db, *back, *work, i);
        e.add(*db);
      }
    }
  }
  EXPECT_EQ(e.min_x, 1);
  EXPECT_EQ(e.max_x, 313);
  EXPECT_EQ(e.min_y, 39);
  EXPECT_EQ(e.max_y, 177);
  EXPECT_EQ(e.min_divisor, 2110u);
}

TEST(RenderMesh, GlobeStaysOnScreenWithAllThreeAnglesTogether) {
  auto db = stored_block();
  auto back = std::make_unique<Page>();
  auto work = std::make_unique<Page>();
  const auto globe = meshes::globe_vertices();
  for (int i = 0; i < 74; ++i) put_vertex(*db, i, {globe[3 * i], globe[3 * i + 1], globe[3 * i + 2]});
  db->offset_x() = 1600;
  db->offset_y() = 1400;
  db->offset_z() = 4000;
  Extent e;
  for (int a = 0; a <= 254; ++a) {
    db->angle_a() = static_cast<u16>(a);
    db->angle_b() = static_cast<u16>(a);
    db->angle_c() = static_cast<u16>(a);
    for (int i = 0; i < 74; ++i) {
      project_alone(*db, *back, *work, i);
      e.add(*db);
    }
  }
  EXPECT_EQ(e.min_x, 39);
  EXPECT_EQ(e.max_x, 179);
  EXPECT_EQ(e.min_y, 26);
  EXPECT_EQ(e.max_y, 164);
  EXPECT_EQ(e.min_divisor, 3045u);
}

}  // namespace
}  // namespace ag
