// The rows the card's drawing reports: every visible byte it draws lies in
// a reported row, so that the CardFlip scene may present and clear only
// those rows. The cases cover the show's card, a card running past column
// 319 into the next row, one whose rows wrap past offset 65535 into row 0,
// widths of 0 and of more than the table, and negative left columns.
#include <gtest/gtest.h>

#include <random>

#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

TEST(FlipRows, EveryDrawnByteLiesInAReportedRow) {
  std::mt19937 rng(4);
  const struct {
    int left, x2, width;
  } cases[] = {{195, 124, 125}, {195, 1, 125}, {250, 123, 125}, {300, 200, 125},
               {0, 0, 125},     {-50, 90, 60}, {100, 400, 250}, {5000, 300, 125}};
  for (const auto& c : cases) {
    auto db = std::make_unique<DataBlock>(DataBlock::stored());
    // Ink everywhere the card can read, so that every byte drawn shows.
    for (int o = at::flip_picture_a; o < 65536; ++o) db->bytes()[static_cast<std::size_t>(o)] = static_cast<u8>(1 + rng() % 255);
    db->flip_left() = static_cast<i16>(c.left);
    db->flip_width() = static_cast<u16>(c.width);
    db->x1() = 0;
    db->y1() = 0;
    db->x2() = static_cast<i16>(c.x2);
    db->y2() = 125;
    auto page = std::make_unique<Page>();
    std::bitset<kHeight> rows;
    auto other = std::make_unique<DataBlock>(*db);
    draw_flip_picture(*db, *page, &rows);
    for (std::size_t o = 0; o < kVisibleBytes; ++o)
      if ((*page)[static_cast<u16>(o)] != 0) EXPECT_TRUE(rows[o / kWidth]) << c.left << " " << c.x2 << ": offset " << o;
    // Reporting the rows changes nothing of what is drawn.
    auto plain = std::make_unique<Page>();
    draw_flip_picture(*other, *plain, nullptr);
    EXPECT_EQ(page->bytes(), plain->bytes());
    EXPECT_EQ(db->bytes(), other->bytes());
  }
}

}  // namespace
}  // namespace ag
