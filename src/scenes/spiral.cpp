// Spiral: the screen stretches away, then radial strokes wind inward into a
// glowing spiral, diffused and shown every tenth frame.
#include "effects/effects.h"
#include "mesh/mesh.h"
#include "scenes/scenes.h"

namespace ag {

namespace {
// (s * r) shifted right arithmetically by 8: rounds towards minus infinity.
i16 scaled(i16 s, i16 r) { return static_cast<i16>((static_cast<i32>(s) * r) >> 8); }
}  // namespace

bool spiral(Show& show) {
  DataBlock& db = show.db();
  Page& back = show.back();
  Display& display = show.display();
  display.clear_screen_rows(13);
  stretch_scanlines(display);
  display.set_graphics_mode();
  back.clear_visible();
  display.set_palette(palette_in(db, at::palette_spiral));
  db.hot_rows_off() = 1;
  int i = 0;
  i16 r = 99;
  int t = 10;
  db.draw_colour() = 166;
  db.tick_counter() = 0;
  db.frame_counter() = 360;
  return show.frame_loop([&] {
    const i16 s = db.word(at::sine_table, i);
    const i16 c = db.word(at::sine_table, i + 64);
    db.x2() = scaled(s, r);
    db.y2() = scaled(c, r);
    r = static_cast<i16>(r - 10);
    db.x1() = scaled(s, r);
    db.y1() = scaled(c, r);
    db.x1() = static_cast<i16>(db.x1() + 160);
    db.x2() = static_cast<i16>(db.x2() + 160);
    db.y1() = static_cast<i16>(db.y1() + 100);
    db.y2() = static_cast<i16>(db.y2() + 100);
    db.saved_angle() = static_cast<u16>(2 * i);
    db.saved_radius() = r;
    draw_line(db, back);
    db.tick_counter() = static_cast<u16>(db.tick_counter() + 1);
    if (db.tick_counter() >= 10) {
      db.tick_counter() = 0;
      diffuse(db, back);
      display.present(back);
    }
    r = static_cast<i16>(db.saved_radius() + 10);
    i = (i + 1) % 256;
    if (--t == 0) {
      r = static_cast<i16>(r - 1);
      t = 10;
    }
  });
}

}  // namespace ag
