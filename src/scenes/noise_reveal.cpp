// NoiseReveal: a noise picture made from the stored lettering picture is
// uncovered row by row while the whole page blurs.
#include <array>

#include "data/assets.h"
#include "data/picture.h"
#include "effects/effects.h"
#include "scenes/scenes.h"

namespace ag {

bool noise_reveal(Show& show) {
  DataBlock& db = show.db();
  Page& back = show.back();
  Page& work = show.work();
  db.reveal_row() = 0;
  decode_picture(assets::picture_store().subspan(assets::kSecondPictureOffset), work);
  // Ground becomes grey noise, lettering black; the tail is included. One
  // generator call per ground byte, in offset order; the calls draw into
  // WorkPage only, so they run as one batch. Each run of lettering bytes
  // is blacked out first, then the ground bytes up to the next lettering.
  u8* page = work.data();
  u32 p = 0;
  while (p < kPageBytes) {
    while (p < kPageBytes && page[p] != 0) page[p++] = 0;
    u32 ground = p;
    while (ground < kPageBytes && page[ground] == 0) ++ground;
    sample_random_run(db, ground - p, [&](u16 r) { page[p++] = static_cast<u8>(200 + (r & 0xFF)); });
  }
  show.display().set_palette(palette_in(db, at::palette_noise));
  static constexpr std::array<u8, 3> kBlack = {0, 0, 0};
  show.display().write_palette(0, kBlack);
  db.frame_counter() = 200;
  return show.frame_loop([&] {
    const u16 row = static_cast<u16>(db.reveal_row() * 320);
    u8* to = back.data();
    const u8* from = work.data();
    for (int x = 0; x < 320; ++x) to[static_cast<u16>(row + x)] = from[static_cast<u16>(row + x)];
    diffuse(db, back);
    show.display().present(back);
    db.reveal_row() = static_cast<u16>(db.reveal_row() + 1);
  });
}

}  // namespace ag
