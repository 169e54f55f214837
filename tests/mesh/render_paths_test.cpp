// The renderer against the renderer written out step by step through the
// block: each vertex read, rotated and projected into the point registers
// for every triangle that names it, the working words stored per vertex and
// the drawers called on the registers. The renderer projects a vertex once
// per call and stores its working words once when its tables lie clear of
// what it writes, and walks as written here otherwise; both must leave the
// same block and pages. The cases cover the show's meshes, indices past the
// cached range, triangle counts on each side of the last record that lies
// clear, and vertex records that overlap the point registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "mesh/mesh.h"
#include "data/meshes.h"
#include "mesh_fixture.h"

namespace ag {
namespace {

u16 quotient(u32 numerator, u16 divisor) { return divisor == 0 ? 0xFFFF : static_cast<u16>(numerator / divisor); }

void reference_render(DataBlock& db, Page& target, Page& work) {
  db.work_count() = db.triangle_count();
  u16 position = 0;
  db.u16_at(at::mesh_position) = position;
  const u16 px[3] = {at::x1, at::x2, at::x3};
  const u16 py[3] = {at::y1, at::y2, at::y3};
  while (db.work_count() != 0) {
    for (int k = 0; k < 3; ++k) {
      const u16 index = db.u16_at(static_cast<u16>(at::triangle_table + position + 2 * k));
      const auto base = static_cast<u16>(at::vertex_table + 6 * index);
      const Vertex r = rotate_vertex(db, {db.i16_at(base), db.i16_at(static_cast<u16>(base + 2)),
                                          db.i16_at(static_cast<u16>(base + 4))});
      const u32 xn = static_cast<u32>(static_cast<u16>(r.x + db.offset_x())) << 8;
      const u32 yn = static_cast<u32>(static_cast<u16>(r.y + db.offset_y())) << 8;
      const auto d = static_cast<u16>(r.z + db.offset_z());
      db.u32_at(at::projection) = xn;
      db.u32_at(static_cast<u16>(at::projection + 4)) = yn;
      db.u32_at(static_cast<u16>(at::projection + 8)) = d;
      db.i16_at(at::rotated_z) = r.z;
      db.word(at::rotated_xy, 2 * k) = r.x;
      db.word(at::rotated_xy, 2 * k + 1) = r.y;
      db.u16_at(px[k]) = quotient(xn, d);
      db.u16_at(py[k]) = quotient(yn, d);
    }
    if (db.fill_mode() == 1) {
      fill_glass_triangle(db, target);
      db.draw_colour() = 120;
      draw_wire_triangle(db, work);
    } else {
      draw_wire_triangle(db, target);
    }
    position = static_cast<u16>(position + 6);
    db.u16_at(at::mesh_position) = position;
    db.work_count() = static_cast<u16>(db.work_count() - 1);
  }
}

void expect_same_as_reference(const DataBlock& start, const std::string& what) {
  auto db = std::make_unique<DataBlock>(start);
  auto want_db = std::make_unique<DataBlock>(start);
  auto back = std::make_unique<Page>();
  auto work = std::make_unique<Page>();
  auto want_back = std::make_unique<Page>();
  auto want_work = std::make_unique<Page>();
  render_mesh(*db, *back, *work);
  reference_render(*want_db, *want_back, *want_work);
  EXPECT_EQ(db->bytes(), want_db->bytes()) << what << ": block";
  EXPECT_EQ(back->bytes(), want_back->bytes()) << what << ": target page";
  EXPECT_EQ(work->bytes(), want_work->bytes()) << what << ": work page";
}

std::unique_ptr<DataBlock> globe_block() {
  auto db = mesh_test::stored_block();
  auto v = db->region(at::globe_vertices, meshes::kGlobeVertices * 6);
  std::copy(v.begin(), v.end(), db->region(at::vertex_table, v.size()).begin());
  auto t = db->region(at::globe_triangles, meshes::kGlobeTriangles * 6);
  std::copy(t.begin(), t.end(), db->region(at::triangle_table, t.size()).begin());
  db->offset_x() = 1600;
  db->offset_y() = 1400;
  db->offset_z() = 4000;
  db->triangle_count() = 144;
  db->fill_mode() = 1;
  db->draw_colour() = 125;
  return db;
}

TEST(RenderPaths, ShowMeshesOverTheirTurns) {
  for (int angle = 0; angle < 256; angle += 37) {
    auto terrain = mesh_test::stored_block();
    terrain->angle_a() = 200;
    terrain->angle_b() = static_cast<u16>(angle);
    terrain->draw_colour() = 254;
    expect_same_as_reference(*terrain, "terrain, angle_b " + std::to_string(angle));
    auto globe = globe_block();
    globe->angle_a() = globe->angle_b() = globe->angle_c() = static_cast<u16>(angle % 255);
    expect_same_as_reference(*globe, "globe, angles " + std::to_string(angle % 255));
  }
}

TEST(RenderPaths, RandomTablesInBothModes) {
  std::mt19937 rng(31);
  // Counts around 619, the last count whose records end before the
  // projection words, and index ranges past the 256 cached vertices.
  const unsigned counts[] = {1, 2, 50, 392, 618, 619, 620, 700};
  for (unsigned count : counts) {
    for (int mode = 0; mode < 2; ++mode) {
      auto db = mesh_test::stored_block();
      db->triangle_count() = static_cast<u16>(count);
      db->fill_mode() = static_cast<u8>(mode);
      db->draw_colour() = static_cast<u16>(mode ? 125 : 254);
      db->angle_a() = static_cast<u16>(rng() % 256);
      db->angle_b() = static_cast<u16>(rng() % 256);
      db->angle_c() = static_cast<u16>(rng() % 256);
      // Vertices of modest size so the points stay near the screen.
      for (int i = 0; i < 225 * 3; ++i)
        db->word(at::vertex_table, i) = static_cast<i16>(static_cast<int>(rng() % 1200) - 600);
      for (unsigned t = 0; t < std::min(count, 392u); ++t)
        for (int k = 0; k < 3; ++k)
          db->word(at::triangle_table, static_cast<int>(3 * t) + k) = static_cast<i16>(rng() % 300);
      expect_same_as_reference(*db, "count " + std::to_string(count) + (mode ? " glass" : " wire"));
    }
  }
}

TEST(RenderPaths, VertexRecordsOverlappingWhatTheCallWrites) {
  // Index i reads the record at vertex_table + 6 i (mod 65536): these land
  // on the point registers, the edge tables and the projection words, which
  // the drawers change while the call runs.
  const auto index_at = [](unsigned offset) {
    return static_cast<i16>(((offset + 65536u - at::vertex_table) % 65536u) / 6u);
  };
  const unsigned targets[] = {at::x1, at::left_edges + 100, at::projection, at::rotated_xy};
  for (int mode = 0; mode < 2; ++mode) {
    for (unsigned target : targets) {
      auto db = mesh_test::stored_block();
      db->fill_mode() = static_cast<u8>(mode);
      db->draw_colour() = 120;
      db->triangle_count() = 8;
      for (int t = 0; t < 8; ++t) {
        db->word(at::triangle_table, 3 * t) = static_cast<i16>(t);
        db->word(at::triangle_table, 3 * t + 1) = index_at(target);
        db->word(at::triangle_table, 3 * t + 2) = static_cast<i16>(t + 20);
      }
      expect_same_as_reference(*db, "record at " + std::to_string(target) + (mode ? " glass" : " wire"));
    }
  }
}


TEST(RenderPaths, RepeatedAndReversedEdges) {
  // Triangles that share edges in the same and in the opposite direction,
  // the same triangle twice, and a vertex repeated within a triangle: each
  // distinct line must still be drawn, once or more, as the reference draws
  // every one. Two vertices that project to one point make lines of no
  // length. In glass mode the sort decides the directions.
  const i16 tris[][3] = {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}, {0, 1, 2}, {3, 2, 0}, {4, 4, 1}, {1, 5, 2}, {5, 1, 2}};
  for (int mode = 0; mode < 2; ++mode) {
    auto db = mesh_test::stored_block();
    db->fill_mode() = static_cast<u8>(mode);
    db->draw_colour() = 125;
    db->angle_a() = 17;
    db->angle_b() = 90;
    db->angle_c() = 201;
    const i16 verts[][3] = {{-400, -300, 10}, {350, -250, -40}, {300, 320, 60}, {-280, 260, 0}, {5, 5, 5}, {350, -250, -40}};
    for (int v = 0; v < 6; ++v)
      for (int k = 0; k < 3; ++k) db->word(at::vertex_table, 3 * v + k) = verts[v][k];
    db->triangle_count() = static_cast<u16>(std::size(tris));
    for (std::size_t t = 0; t < std::size(tris); ++t)
      for (int k = 0; k < 3; ++k) db->word(at::triangle_table, static_cast<int>(3 * t) + k) = tris[t][k];
    expect_same_as_reference(*db, mode ? "glass" : "wire");
  }
}

TEST(RenderPaths, GlassOntoItsOwnWirePageAndCallsOfOtherColours) {
  // With one page for the fill and the wire, the fills blend over lines
  // already drawn, so a line drawn again is no longer a repeat; and a
  // second call in another colour draws every line again.
  auto start = globe_block();
  start->angle_a() = start->angle_b() = start->angle_c() = 40;
  auto db = std::make_unique<DataBlock>(*start);
  auto want_db = std::make_unique<DataBlock>(*start);
  auto page = std::make_unique<Page>();
  auto want = std::make_unique<Page>();
  render_mesh(*db, *page, *page);
  reference_render(*want_db, *want, *want);
  EXPECT_EQ(db->bytes(), want_db->bytes());
  EXPECT_EQ(page->bytes(), want->bytes());

  auto wire = mesh_test::stored_block();
  wire->angle_a() = 200;
  auto wire_want = std::make_unique<DataBlock>(*wire);
  auto back = std::make_unique<Page>();
  auto want_back = std::make_unique<Page>();
  auto unused = std::make_unique<Page>();
  for (u16 colour : {254, 17}) {
    wire->draw_colour() = wire_want->draw_colour() = colour;
    render_mesh(*wire, *back, *unused);
    reference_render(*wire_want, *want_back, *unused);
  }
  EXPECT_EQ(wire->bytes(), wire_want->bytes());
  EXPECT_EQ(back->bytes(), want_back->bytes());
}


TEST(RenderPaths, RotationWithItsSinesTakenOnceMatchesRotateVertex) {
  // Any table contents, the show's sines and extreme ones whose sums wrap
  // at 32 bits, over extreme and ordinary coordinates.
  std::mt19937 rng(21);
  for (int round = 0; round < 200; ++round) {
    auto db = round < 100 ? mesh_test::stored_block() : std::make_unique<DataBlock>();
    if (round >= 100)
      for (int i = 0; i < 320; ++i)
        db->word(at::sine_table, i) = static_cast<i16>(round < 150 ? -32768 + static_cast<int>(rng() % 3) : rng());
    db->angle_a() = static_cast<u16>(rng() % 256);
    db->angle_b() = static_cast<u16>(rng() % 256);
    db->angle_c() = static_cast<u16>(rng() % 256);
    const Rotation rot(*db);
    for (int k = 0; k < 50; ++k) {
      const Vertex v = k < 8 ? Vertex{static_cast<i16>(k & 1 ? -32768 : 32767), static_cast<i16>(k & 2 ? -32768 : 32767),
                                      static_cast<i16>(k & 4 ? -32768 : 32767)}
                             : Vertex{static_cast<i16>(rng()), static_cast<i16>(rng()), static_cast<i16>(rng())};
      EXPECT_EQ(rot.apply(v), rotate_vertex(*db, v)) << round << " " << k;
    }
  }
}


TEST(RenderPaths, ProjectionsOfEveryKindOfDivisorAndNumerator) {
  // Unturned (the angle 0 leaves a vertex as it is), so that each vertex
  // picks its own divisor: 0 (the eye plane), 1 and other small ones under
  // numerators up to 0xFFFF00, whose quotients pass 65535 and wrap, and
  // large ones, over the table's 225 vertices.
  std::mt19937 rng(5);
  auto db = mesh_test::stored_block();
  ASSERT_EQ(db->word(at::sine_table, 0), 0);
  ASSERT_EQ(db->word(at::sine_table, 64), 256);
  db->angle_a() = db->angle_b() = db->angle_c() = 0;
  db->offset_x() = 0;
  db->offset_y() = 0;
  db->offset_z() = 1000;
  const int divisors[] = {0, 1, 2, 3, 7, 255, 256, 257, 999, 1000, 4095, 32767, 32768, 65535};
  const i16 extremes[] = {-32768, -1, 0, 1, 255, 32767};
  for (int v = 0; v < 225; ++v) {
    // After the listed ones, small divisors (large quotients, where a
    // division with fewer bits would cut some off one too high) and any.
    const int divisor = v < 84    ? divisors[v % std::size(divisors)]
                        : v < 180 ? 1 + static_cast<int>(rng() % 64)
                                  : static_cast<int>(rng() % 65536);
    const i16 x = v < 84 ? extremes[v % std::size(extremes)] : static_cast<i16>(rng());
    const i16 y = v < 84 ? extremes[(v / 6) % std::size(extremes)] : static_cast<i16>(rng());
    db->word(at::vertex_table, 3 * v) = x;
    db->word(at::vertex_table, 3 * v + 1) = y;
    db->word(at::vertex_table, 3 * v + 2) = static_cast<i16>(divisor - 1000);
  }
  // One triangle of one vertex a call: the lines have no length, and the
  // point registers show that vertex's projection exactly.
  db->triangle_count() = 1;
  db->draw_colour() = 254;
  for (int v = 0; v < 225; ++v) {
    for (int k = 0; k < 3; ++k) db->word(at::triangle_table, k) = static_cast<i16>(v);
    expect_same_as_reference(*db, "vertex " + std::to_string(v));
  }
}

TEST(RenderPaths, LinesOfEveryLengthInAnyOrder) {
  // A near eye plane spreads the points far apart: lines from a few pixels
  // to well past a thousand, which the wire pass sorts by length or draws
  // step by step, must still leave what the reference leaves.
  std::mt19937 rng(77);
  for (int mode = 0; mode < 2; ++mode) {
    for (u16 offset_z : {600, 1500, 4000}) {
      auto db = mesh_test::stored_block();
      db->fill_mode() = static_cast<u8>(mode);
      db->draw_colour() = 200;
      db->offset_z() = static_cast<i16>(offset_z);
      db->angle_a() = static_cast<u16>(rng() % 256);
      db->angle_b() = static_cast<u16>(rng() % 256);
      db->triangle_count() = 120;
      for (int i = 0; i < 60 * 3; ++i)
        db->word(at::vertex_table, i) = static_cast<i16>(static_cast<int>(rng() % 1000) - 500);
      for (int t = 0; t < 120; ++t)
        for (int k = 0; k < 3; ++k) db->word(at::triangle_table, 3 * t + k) = static_cast<i16>(rng() % 60);
      expect_same_as_reference(*db, std::string(mode ? "glass" : "wire") + ", offset_z " + std::to_string(offset_z));
    }
  }
}

}  // namespace
}  // namespace ag
