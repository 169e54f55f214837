// CardFlip: a card picture folds to a sliver about its left edge and a second
// one unfolds from it; then a fixed pause. No frame counter, no Esc poll.
#include <algorithm>

#include "effects/effects.h"
#include "scenes/scenes.h"

namespace ag {

// The pause after the last card: 105 refreshes, about 1.5 s of show time.
inline constexpr u64 kCardFlipPauseRefreshes = 105;

bool cardflip(Show& show) {
  DataBlock& db = show.db();
  Display& display = show.display();
  display.set_palette(palette_in(db, at::palette_flip));
  db.x1() = 0;
  db.x2() = 125;
  db.y1() = 0;
  db.y2() = 125;

  unsigned call = 0;
  db.x2() = static_cast<i16>(db.x2() - 1);
  do {
    show.set_frame(++call);
    flip_frame(db, show.back(), display);
    db.x2() = static_cast<i16>(db.x2() - 2);
  } while (db.x2() != 0);

  db.x2() = static_cast<i16>(db.x2() + 1);
  auto b = db.region(at::flip_picture_b, 12500);
  std::copy(b.begin(), b.end(), db.region(at::flip_picture_a, 12500).begin());
  do {
    show.set_frame(++call);
    flip_frame(db, show.back(), display);
    db.x2() = static_cast<i16>(db.x2() + 2);
  } while (db.x2() != 125);

  db.heat_start() = 16000;
  // The pause draws nothing, changes no state and polls nothing; only
  // virtual time passes.
  display.advance(kCardFlipPauseRefreshes * Display::kCyclesPerRefresh);
  return true;
}

}  // namespace ag
