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
  // Ground becomes grey noise, lettering black; the tail is included.
  for (u32 p = 0; p < kPageBytes; ++p) {
    u8& v = work[static_cast<u16>(p)];
    v = v == 0 ? static_cast<u8>(200 + (sample_random(db) & 0xFF)) : 0;
  }
  show.display().set_palette(palette_in(db, at::palette_noise));
  static constexpr std::array<u8, 3> kBlack = {0, 0, 0};
  show.display().write_palette(0, kBlack);
  db.frame_counter() = 200;
  return show.frame_loop([&] {
    const u16 row = static_cast<u16>(db.reveal_row() * 320);
    for (int x = 0; x < 320; ++x) back[static_cast<u16>(row + x)] = work[static_cast<u16>(row + x)];
    diffuse(db, back);
    show.display().present(back);
    db.reveal_row() = static_cast<u16>(db.reveal_row() + 1);
  });
}

}  // namespace ag
