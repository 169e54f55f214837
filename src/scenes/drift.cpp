// Drift: a keyed sprite wanders at random over the first stored picture.
#include <bitset>

#include "data/assets.h"
#include "data/picture.h"
#include "effects/effects.h"
#include "scenes/scenes.h"

namespace ag {

bool drift(Show& show) {
  DataBlock& db = show.db();
  Page& back = show.back();
  show.display().set_palette(palette_in(db, at::palette_picture));
  decode_picture(assets::picture_store().first(assets::kSecondPictureOffset), show.work());
  db.x1() = 60;
  db.y1() = 70;
  db.frame_counter() = 500;
  // After the first frame BackPage differs from the picture only where the
  // last sprite went, and the screen from BackPage only where the last and
  // the new sprite go: the copy restores just the last sprite's bytes and
  // the present moves just the rows of the two sprites.
  bool first = true;
  u16 last = 0;
  return show.frame_loop([&] {
    if (first)
      copy_visible(show.work(), back);
    else
      restore_sprite_area(show.work(), back, last);
    // The new x1 is stored before the second call samples the block.
    db.x1() = static_cast<i16>((sample_random(db) & 1) ? db.x1() + 1 : db.x1() - 1);
    db.y1() = static_cast<i16>((sample_random(db) & 1) ? db.y1() + 1 : db.y1() - 1);
    blit_sprite(db, back);
    const u16 now = sprite_offset(db);
    if (first) {
      show.display().present(back);
    } else {
      std::bitset<kHeight> rows;
      mark_sprite_rows(rows, last);
      mark_sprite_rows(rows, now);
      show.display().present_rows(back, rows);
    }
    first = false;
    last = now;
  });
}

}  // namespace ag
