// What the Drift scene moves instead of whole pages: taking back the last
// sprite's area from the picture must leave BackPage as a whole-page copy
// of the picture would, and presenting only the rows of the last and the
// new sprite must leave the screen as a whole present would. The positions
// cover the middle of the page, every edge, the tail and the wrap past
// offset 65535.
#include <algorithm>
#include <gtest/gtest.h>

#include <random>

#include "display/display.h"
#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

TEST(SpriteArea, RestoreAndRowsMatchWholePageMoves) {
  std::mt19937 rng(9);
  auto db = std::make_unique<DataBlock>(DataBlock::stored());
  // A sprite with ink up to its edges, so that every byte of its area counts.
  for (auto& b : db->region(at::sprite_picture, 100 * 60)) b = static_cast<u8>(rng() % 200 + 40);
  auto picture = std::make_unique<Page>();
  for (auto& b : picture->bytes()) b = static_cast<u8>(rng() % 7 == 0 ? 35 : rng());
  const int positions[][2] = {{60, 70}, {0, 0}, {-1, -1}, {250, 180}, {300, 199}, {-60, 150},
                              {10, 140}, {10, 141}, {200, 204}, {319, -59}, {5, 205}, {-99, 0}};
  for (const auto& last : positions) {
    for (int dx : {-1, 1}) {
      for (int dy : {-1, 1}) {
        // BackPage as the last frame left it, its tail with whatever the
        // sprite and earlier scenes left there.
        auto back = std::make_unique<Page>();
        for (auto& b : back->bytes()) b = static_cast<u8>(rng());
        copy_visible(*picture, *back);
        db->x1() = static_cast<i16>(last[0]);
        db->y1() = static_cast<i16>(last[1]);
        blit_sprite(*db, *back);
        const u16 last_offset = sprite_offset(*db);
        Display shown;
        shown.present(*back);

        auto want = std::make_unique<Page>(*back);
        copy_visible(*picture, *want);
        restore_sprite_area(*picture, *back, last_offset);
        ASSERT_EQ(back->bytes(), want->bytes()) << last[0] << ", " << last[1];

        db->x1() = static_cast<i16>(last[0] + dx);
        db->y1() = static_cast<i16>(last[1] + dy);
        blit_sprite(*db, *back);
        std::bitset<kHeight> rows;
        mark_sprite_rows(rows, last_offset);
        mark_sprite_rows(rows, sprite_offset(*db));
        Display whole = shown;
        whole.present(*back);
        shown.present_rows(*back, rows);
        EXPECT_TRUE(std::ranges::equal(shown.screen(), whole.screen())) << last[0] << ", " << last[1] << " by " << dx << ", " << dy;
      }
    }
  }
}

}  // namespace
}  // namespace ag
