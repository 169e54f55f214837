// Bolts: a jagged bolt runs down the page every frame and melts into a glow
// behind the ornament strip and the title lettering.
#include "effects/effects.h"
#include "scenes/scenes.h"

namespace ag {

bool bolts(Show& show) {
  DataBlock& db = show.db();
  Page& back = show.back();
  db.frame_counter() = 100;
  return show.frame_loop([&] {
    // The bolt's path is far longer than the page; its offset wraps, so one
    // bolt shows as streaks about 64 columns apart.
    u16 o = 0;
    // Through the bytes themselves: a store through the page object would
    // make the compiler fetch where its bytes are again at every step.
    u8* page = back.data();
    page[o] = 255;
    // The bolt draws into the page only, so the generator's state can stay
    // in a register through its 1600 calls.
    // One row down, then one column right for a 1 in bit 0 and left for a
    // 0, as arithmetic: the bit is as good as random, so a branch on it
    // would be mispredicted every other step.
    sample_random_run(db, 1600, [&](u16 r) {
      o = static_cast<u16>(o + 320 + 2 * (r & 1) - 1);
      page[o] = 255;
    });
    db.heat_start() = 320;
    db.work_count() = 63360;
    diffuse(db, back);
    draw_sidebar(db, back);
    // Stays 0 through the next frame's bolt, whose generator samples it.
    db.heat_start() = 0;
    overlay_title(back);
    show.display().present(back);
    show.work().clear_visible();
  });
}

}  // namespace ag
