// Drift: a keyed sprite wanders at random over the first stored picture.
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
  return show.frame_loop([&] {
    copy_visible(show.work(), back);
    // The new x1 is stored before the second call samples the block.
    db.x1() = static_cast<i16>((sample_random(db) & 1) ? db.x1() + 1 : db.x1() - 1);
    db.y1() = static_cast<i16>((sample_random(db) & 1) ? db.y1() + 1 : db.y1() - 1);
    blit_sprite(db, back);
    show.display().present(back);
  });
}

}  // namespace ag
