// Terrain: after a palette morph, a wire landscape turns while its heights
// roll towards the viewer under a glow band that sweeps down and back up.
#include "effects/effects.h"
#include "mesh/mesh.h"
#include "scenes/scenes.h"

namespace ag {

bool terrain(Show& show) {
  DataBlock& db = show.db();
  Page& back = show.back();
  db.angle_b() = 0;
  db.angle_a() = 200;
  db.angle_c() = 0;
  db.heat_start() = 320;
  db.band_offset() = 640;
  show.display().morph_palette(palette_in(db, at::palette_terrain));
  db.frame_counter() = 160;
  // Nothing draws into WorkPage here unless the renderer is in glass mode,
  // so once cleared it needs no clearing again until a glass render.
  bool work_clear = false;
  return show.frame_loop(
      [&] {
        show.display().present_and_clear(back);
        if (!work_clear) show.work().clear_visible();
        work_clear = db.fill_mode() != kGlassFillMode;
        db.heat_start() = static_cast<u16>(db.heat_start() + db.band_offset());
        // Unsigned: 39360 puts the lower hot row on the last screen row.
        if (db.heat_start() >= 39360) db.band_offset() = -320;
        db.draw_colour() = 254;
        render_mesh(db, back, show.work());
        scroll_terrain(db);
        db.work_count() = 24000;
        diffuse(db, back);
        draw_sidebar(db, back);
      },
      [&] { db.angle_b() = static_cast<u16>(db.angle_b() + 1); });
}

}  // namespace ag
