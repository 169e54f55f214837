// Globe: a glass globe turns about three axes while a scanner band slides
// down, showing its wireframe one row below the glass it replaces.
#include <algorithm>

#include "effects/effects.h"
#include "mesh/mesh.h"
#include "data/meshes.h"
#include "scenes/scenes.h"

namespace ag {

bool globe(Show& show) {
  DataBlock& db = show.db();
  Page& back = show.back();
  Page& work = show.work();
  auto vertices = db.region(at::globe_vertices, meshes::kGlobeVertices * 6);
  std::copy(vertices.begin(), vertices.end(), db.region(at::vertex_table, vertices.size()).begin());
  auto triangles = db.region(at::globe_triangles, meshes::kGlobeTriangles * 6);
  std::copy(triangles.begin(), triangles.end(), db.region(at::triangle_table, triangles.size()).begin());
  db.offset_y() = 1400;
  db.offset_x() = 1600;
  db.offset_z() = 4000;
  db.angle_a() = 0;
  db.angle_b() = 0;
  db.angle_c() = 0;
  db.triangle_count() = 144;
  db.fill_mode() = 1;
  show.display().set_palette(palette_in(db, at::palette_globe));
  db.band_offset() = 320;
  db.frame_counter() = 130;
  return show.frame_loop([&] {
    db.angle_b() = static_cast<u16>(db.angle_b() + 1);
    db.angle_c() = static_cast<u16>(db.angle_c() + 1);
    db.angle_a() = static_cast<u16>(db.angle_a() + 1);
    db.band_offset() = static_cast<i16>(db.band_offset() + 320);
    db.draw_colour() = 125;
    render_mesh(db, back, work);
    draw_sidebar(db, back);
    // The scanner band: an edge row, 50 rows of the wire render moved one
    // row down, another edge row.
    const u16 m = static_cast<u16>(db.band_offset());
    if (m + 16640 <= 65536) {
      // The show's band never wraps: move it as whole rows.
      std::fill_n(back.data() + m, 320, u8{120});
      static_assert(16000 % 64 == 0);
      copy_blocks(back.data() + m + 320, work.data() + m, 16000);
      std::fill_n(back.data() + m + 16320, 320, u8{120});
    } else {
      for (int i = 0; i < 320; ++i) back[static_cast<u16>(m + i)] = 120;
      for (int i = 0; i < 16000; ++i) back[static_cast<u16>(m + 320 + i)] = work[static_cast<u16>(m + i)];
      for (int i = 0; i < 320; ++i) back[static_cast<u16>(m + 16320 + i)] = 120;
    }
    show.display().present_and_clear(back);
    work.clear_visible();
  });
}

}  // namespace ag
