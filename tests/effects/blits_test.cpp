/*
 * Checks where three drawing routines put their bytes in a 65536-byte page: 200 rows of 320
 * pixels, then a tail of 1536 bytes. The tests fill the source picture, draw over a page whose
 * contents are known and work out the expected bytes from the same source values, so misplaced and
 * stray writes both show. Offsets are 16 bits wide, which is why a sprite can run into the tail
 * and on to the top of the page.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

using effects_test::copy_of;
using effects_test::filled_page;
using effects_test::offset_of;
using effects_test::random_page;
using effects_test::zero_block;

constexpr u8 kBackground = 9;  // never a sprite or strip byte below

// Sprite fixture: mostly opaque values 36..235, with a scatter of the
// transparent 35 and of 0, which is drawn like any other value.
u8 sprite_byte(int r, int c) {
  // Tested first, so a position matching both patterns is transparent: r = 0, c = 0 gives 35, not
  // 0.
  if ((r * 7 + c) % 11 == 0) return 35;
  if ((r + 3 * c) % 17 == 0) return 0;
  // Ends at 36 + 199 = 235, so these bytes are neither the transparent 35 nor kBackground.
  return static_cast<u8>(36 + (r * 13 + c * 5) % 200);
}

std::unique_ptr<DataBlock> block_with_sprite() {
  auto db = zero_block();
  for (int r = 0; r < 60; ++r)
    for (int c = 0; c < 100; ++c) (*db)[static_cast<u16>(at::sprite_picture + r * 100 + c)] = sprite_byte(r, c);
  return db;
}

struct SpriteCase {
  const char* what;
  int x, y;
  // Where sprite pixel (row r, column c) must land.
  std::function<u16(int r, int c)> lands;
};

const SpriteCase kSprites[] = {
    {"(0, 0): columns 0..99 of rows 0..59", 0, 0,
     [](int r, int c) { return offset_of(c, r); }},
    {"(220, 0): last column at 319", 220, 0,
     [](int r, int c) { return offset_of(220 + c, r); }},
    {"(221, 0): last byte of a row in column 0 of the next", 221, 0,
     [](int r, int c) { return c < 99 ? offset_of(221 + c, r) : offset_of(0, r + 1); }},
    {"(0, 199): row 0 at the bottom, rows 1..5 in the tail, rows 6..59 at the top", 0, 199,
     [](int r, int c) -> u16 {
       if (r == 0) return offset_of(c, 199);
       if (r <= 5) return static_cast<u16>(64000 + (r - 1) * 320 + c);
       // Row 6 starts at 205 * 320 = 65600, which wraps to 64.
       return offset_of(64 + c, r - 6);
     }},
    {"(0, -1): row 0 at the end of the tail, the rest in rows 0..58", 0, -1,
     [](int r, int c) -> u16 {
       // Offset -320 taken as 16 bits is 65216, where the last 320 bytes of the page begin.
       if (r == 0) return static_cast<u16>(65216 + c);
       return offset_of(c, r - 1);
     }},
};

TEST(BlitSprite, LandsWhereTheWrappedOffsetsPut) {
  for (const auto& s : kSprites) {
    auto db = block_with_sprite();
    db->x1() = static_cast<i16>(s.x);
    db->y1() = static_cast<i16>(s.y);
    const auto before_block = db->bytes();
    auto page = filled_page(kBackground);
    blit_sprite(*db, *page);

    // Marks the offsets that took an opaque byte; the second pass requires background at all
    // others, tail included.
    std::array<bool, 65536> covered{};
    for (int r = 0; r < 60; ++r)
      for (int c = 0; c < 100; ++c) {
        const u16 o = s.lands(r, c);
        const u8 v = sprite_byte(r, c);
        covered[o] = v != 35;
        ASSERT_EQ((*page)[o], v == 35 ? kBackground : v) << s.what << ": sprite row " << r << " column " << c;
      }
    for (int o = 0; o < 65536; ++o) {
      if (!covered[o]) {
        ASSERT_EQ((*page)[static_cast<u16>(o)], kBackground) << s.what << ": offset " << o;
      }
    }
    EXPECT_EQ(db->bytes(), before_block) << s.what << ": the block is only read";
  }
}

TEST(BlitSprite, TransparentBytesKeepWhatLiesUnder) {
  auto db = zero_block();
  for (int i = 0; i < 6000; ++i) (*db)[static_cast<u16>(at::sprite_picture + i)] = 35;
  db->x1() = 37;
  db->y1() = 21;
  auto page = random_page(3);
  const auto before = copy_of(*page);
  blit_sprite(*db, *page);
  EXPECT_EQ(page->bytes(), before->bytes());
}

// Values run from 1 to 250, never 0, so a strip byte cannot pass for the black of the edge rows.
u8 strip_byte(int r, int c) { return static_cast<u8>(1 + (r * 3 + c) % 250); }

TEST(DrawSidebar, StripInRowsOneTo198AndBlackEdgeRows) {
  auto db = zero_block();
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 60; ++c) (*db)[static_cast<u16>(at::sidebar_picture + r * 60 + c)] = strip_byte(r, c);
  const auto before_block = db->bytes();
  auto page = random_page(11);
  const auto before = copy_of(*page);
  draw_sidebar(*db, *page);

  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const u16 o = offset_of(x, y);
      u8 want = (*before)[o];
      if (x >= 250 && x < 310) want = strip_byte(y, x - 250);
      // Comes after the strip so that black wins on both edge rows, over all 320 columns: strip
      // rows 0 and 199 never show.
      if (y == 0 || y == 199) want = 0;
      ASSERT_EQ((*page)[o], want) << "x " << x << " y " << y;
    }
  for (int o = 64000; o < 65536; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], (*before)[static_cast<u16>(o)]) << o;
  EXPECT_EQ(db->bytes(), before_block);
}

// Ink in every mask row, with varied ink values, so a wrong row shift or a
// test on a particular ink value shows.
u8 mask_byte(int x, int y) { return (x * 3 + y * 7) % 5 == 0 ? static_cast<u8>(1 + (x + y) % 255) : 0; }

TEST(OverlayTitle, MaskRows50To199PaintRows0To149) {
  std::array<u8, 64000> mask{};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) mask[static_cast<std::size_t>(y * 320 + x)] = mask_byte(x, y);
  auto page = random_page(21);
  const auto before = copy_of(*page);
  overlay_title(*page, mask);

  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const u16 o = offset_of(x, y);
      // Page row y takes mask row y + 50, and y < 150 keeps that within the mask's 200 rows. Pixel
      // (0, 0) looks at mask row 50, where 7 * 50 = 350 is a multiple of 5 and the mask byte is
      // 51; the page still gets 30, as the ink value itself does not matter.
      const bool ink = y < 150 && mask_byte(x, y + 50) != 0;
      ASSERT_EQ((*page)[o], ink ? 30 : (*before)[o]) << "x " << x << " y " << y;
    }
  for (int o = 64000; o < 65536; ++o) ASSERT_EQ((*page)[static_cast<u16>(o)], (*before)[static_cast<u16>(o)]) << o;
}

}  // namespace
}  // namespace ag
