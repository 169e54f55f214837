// CardFlip: a card picture folds to a sliver about its left edge and a second
// one unfolds from it; then a fixed pause. No frame counter, no Esc poll.
#include <algorithm>
#include <bitset>

#include "effects/effects.h"
#include "scenes/scenes.h"

namespace ag {

// The pause after the last card: 105 refreshes, about 1.5 s of show time.
inline constexpr u64 kCardFlipPauseRefreshes = 105;

namespace {
// The visible rows whose bit is set, set to 0, runs of rows at once.
void clear_rows(Page& page, const std::bitset<kHeight>& rows) {
  for (int row = 0; row < kHeight; ++row) {
    if (!rows[static_cast<std::size_t>(row)]) continue;
    int end = row + 1;
    while (end < kHeight && rows[static_cast<std::size_t>(end)]) ++end;
    std::fill_n(page.data() + row * kWidth, (end - row) * kWidth, u8{0});
    row = end;
  }
}
}  // namespace

bool cardflip(Show& show) {
  DataBlock& db = show.db();
  Display& display = show.display();
  display.set_palette(palette_in(db, at::palette_flip));
  db.x1() = 0;
  db.x2() = 125;
  db.y1() = 0;
  db.y2() = 125;

  // Each call presents BackPage, clears it and draws the card. From the
  // third call on, the screen holds the card drawn two calls back and
  // BackPage the one drawn a call back, each on a cleared page: only their
  // rows are presented, and only the last card's rows cleared.
  unsigned call = 0;
  std::bitset<kHeight> two_back;
  std::bitset<kHeight> one_back;
  const auto flip = [&] {
    Page& back = show.back();
    if (call <= 1) {
      display.present_and_clear(back);
    } else {
      if (call == 2)
        display.present(back);
      else
        display.present_rows(back, two_back | one_back);
      clear_rows(back, one_back);
    }
    two_back = one_back;
    one_back.reset();
    draw_flip_picture(db, back, &one_back);
  };
  db.x2() = static_cast<i16>(db.x2() - 1);
  do {
    show.set_frame(++call);
    flip();
    db.x2() = static_cast<i16>(db.x2() - 2);
  } while (db.x2() != 0);

  db.x2() = static_cast<i16>(db.x2() + 1);
  auto b = db.region(at::flip_picture_b, 12500);
  std::copy(b.begin(), b.end(), db.region(at::flip_picture_a, 12500).begin());
  do {
    show.set_frame(++call);
    flip();
    db.x2() = static_cast<i16>(db.x2() + 2);
  } while (db.x2() != 125);

  db.heat_start() = 16000;
  // The pause draws nothing, changes no state and polls nothing; only
  // virtual time passes.
  display.advance(kCardFlipPauseRefreshes * Display::kCyclesPerRefresh);
  return true;
}

}  // namespace ag
