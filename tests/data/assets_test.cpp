// Value conventions of the stored artwork, checked on the real assets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>

#include "data/assets.h"
#include "data/data_block.h"
#include "data/asset_files.h"

namespace ag {
namespace {

using testing::decoded;
using testing::first_stored_picture;
using testing::second_stored_picture;

// Rows come before columns, and both ends belong to the box, so loops over it run with <=.
struct Box {
  int top, left, bottom, right;  // inclusive
};

// Ties a picture to the values it may hold and those it must hold. The first catches stray values;
// the second catches a picture that keeps the rule only because it is blank or lacks a part.
struct Convention {
  std::string asset;
  std::vector<u8> pixels;
  int width, height;
  std::function<bool(int)> allowed;
  std::vector<int> required;  // each value must occur
};

// Copies an embedded picture so that it has the same type as the pixels decoded() returns.
std::vector<u8> bytes(std::span<const u8> s) { return {s.begin(), s.end()}; }

std::vector<Convention> conventions() {
  // The set is captured by value because the returned test outlives this call's parameter.
  auto one_of = [](std::set<int> values) { return [values](int v) { return values.count(v) > 0; }; };
  return {
      {"flip_picture_a", bytes(assets::flip_picture_a()), 125, 100, one_of({0, 14, 17, 21, 31}), {0, 14, 17, 21, 31}},
      {"flip_picture_b", bytes(assets::flip_picture_b()), 125, 100, one_of({0, 8, 14, 17, 21, 24, 31}),
       {0, 8, 14, 17, 21, 24, 31}},
      {"sprite_picture", bytes(assets::sprite_picture()), 100, 60, [](int v) { return v <= 69; }, {0, 35}},
      {"sidebar_picture", bytes(assets::sidebar_picture()), 60, 200,
       [](int v) { return v == 0 || v == 255 || (v >= 56 && v <= 244); }, {0, 255}},
      {"TitleMask", bytes(assets::title_mask()), 320, 200, [](int v) { return v == 0 || (v >= 8 && v <= 31); }, {0, 8, 31}},
      {"first stored picture", decoded(first_stored_picture()), 320, 200, [](int v) { return v <= 247; }, {0, 35}},
      {"second stored picture", decoded(second_stored_picture()), 320, 200, one_of({0, 31}), {0, 31}},
  };
}

// Counts how often each value occurs and judges the counts, so a wrong value is reported once with
// its number of pixels and not once for each pixel.
TEST(Artwork, ValuesFollowEachPicturesConvention) {
  for (const Convention& c : conventions()) {
    // A wrong size stops the test here, as the counts would mean little.
    ASSERT_EQ(c.pixels.size(), static_cast<std::size_t>(c.width) * c.height) << c.asset;
    std::array<int, 256> count{};
    for (u8 v : c.pixels) ++count[v];
    for (int v = 0; v < 256; ++v)
      if (count[v] > 0) {
        EXPECT_TRUE(c.allowed(v)) << c.asset << " holds value " << v << " (" << count[v] << " times)";
      }
    for (int v : c.required) EXPECT_GT(count[v], 0) << c.asset << " never uses " << v;
  }
}

// The fraction of pixels that meet the condition, from 0 to 1. The pixels must not be empty, as
// their number is the divisor.
double share(const std::vector<u8>& px, std::function<bool(u8)> pred) {
  return static_cast<double>(std::count_if(px.begin(), px.end(), pred)) / px.size();
}

TEST(Artwork, CardsAreLinesOnTheGround) {
  for (auto card : {assets::flip_picture_a(), assets::flip_picture_b()}) {
    const std::vector<u8> px = bytes(card);
    EXPECT_GT(share(px, [](u8 v) { return v == 0; }), 0.5);
    // The oval frame: ink near the middle of each edge, ground at the corners.
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * 125 + x]; };
    // Looks for value 31 in one column between two rows, both included; ink_in_row() does the same
    // along a row.
    auto ink_in_column = [&](int x, int y0, int y1) {
      for (int y = y0; y <= y1; ++y)
        if (at(x, y) == 31) return true;
      return false;
    };
    auto ink_in_row = [&](int y, int x0, int x1) {
      for (int x = x0; x <= x1; ++x)
        if (at(x, y) == 31) return true;
      return false;
    };
    // The cards are 125 x 100, so column 62 and row 50 run through the middle. Each check covers
    // the nine pixels next to one edge, which lets the frame lie anywhere in that strip.
    EXPECT_TRUE(ink_in_column(62, 0, 8));
    EXPECT_TRUE(ink_in_column(62, 91, 99));
    EXPECT_TRUE(ink_in_row(50, 0, 8));
    EXPECT_TRUE(ink_in_row(50, 116, 124));
    for (int x : {0, 1, 123, 124})
      for (int y : {0, 1, 98, 99}) EXPECT_EQ(at(x, y), 0) << x << "," << y;
  }
}

// Value 35 is the transparent one. The share is bounded on both sides, so neither an almost empty
// sprite nor one that fills its box passes.
TEST(Artwork, SpriteIsMostlyTransparentAndDrawnInsideItsMargin) {
  const std::vector<u8> px = bytes(assets::sprite_picture());
  const double clear = share(px, [](u8 v) { return v == 35; });
  EXPECT_GT(clear, 0.6);  // about two thirds
  EXPECT_LT(clear, 0.72);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) {
      // Only the top and bottom rows and the left column have to be clear; the right column, 99,
      // is left free.
      const bool margin = y == 0 || y == 59 || x == 0;
      if (margin) {
        EXPECT_EQ(px[y * 100 + x], 35) << x << "," << y;
      }
    }
}

TEST(Artwork, SidebarIsALightBandWithAMedallionLowDown) {
  const std::vector<u8> px = bytes(assets::sidebar_picture());
  EXPECT_GT(share(px, [](u8 v) { return v == 0 || v == 255; }), 0.6);
  // The widest run of non-zero pixels is not sought, only the largest number of them in a row,
  // kept apart for rows 0 to 99 and 100 to 199.
  int widest_top = 0, widest_bottom = 0;
  for (int y = 0; y < 200; ++y) {
    int light = 0, lit = 0;
    for (int x = 0; x < 60; ++x) {
      // A comparison adds 1 when true. Value 255 counts as light, and anything but 0 as lit, so a
      // light pixel raises both.
      light += px[y * 60 + x] == 255;
      lit += px[y * 60 + x] != 0;
    }
    EXPECT_GT(light, 0) << "row " << y;  // the band runs the full height
    (y < 100 ? widest_top : widest_bottom) = std::max(y < 100 ? widest_top : widest_bottom, lit);
  }
  EXPECT_GE(widest_bottom, 45);  // the medallion spans most of the strip
  EXPECT_LT(widest_top, 40);
}

// Works in two passes: the first finds the exact extent of the ink in the rows of each box, the
// second looks for ink outside all of them.
TEST(Artwork, TitleMaskInkLiesExactlyInItsFourBoxes) {
  const auto mask = assets::title_mask();
  const Box boxes[] = {{1, 1, 55, 287}, {76, 1, 80, 40}, {88, 28, 127, 284}, {136, 62, 177, 226}};
  for (const Box& b : boxes) {
    // Starts inside out, so the first ink pixel sets all four sides. If there is no ink, the
    // impossible values remain and the checks fail.
    Box ink{200, 320, -1, -1};
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = 0; x < 320; ++x)
        if (mask[y * 320 + x] != 0) {
          ink = {std::min(ink.top, y), std::min(ink.left, x), std::max(ink.bottom, y), std::max(ink.right, x)};
        }
    EXPECT_EQ(ink.top, b.top);
    EXPECT_EQ(ink.left, b.left) << "rows " << b.top << ".." << b.bottom;
    EXPECT_EQ(ink.bottom, b.bottom);
    EXPECT_EQ(ink.right, b.right) << "rows " << b.top << ".." << b.bottom;
  }
  auto in_a_box = [&](int x, int y) {
    for (const Box& b : boxes)
      if (y >= b.top && y <= b.bottom && x >= b.left && x <= b.right) return true;
    return false;
  };
  // The first pass sees only the rows of the boxes; this one also covers the rows between and
  // around them, such as 56 to 75.
  int stray = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) stray += mask[y * 320 + x] != 0 && !in_a_box(x, y);
  EXPECT_EQ(stray, 0);
  // The small captions are pixel capitals: solid ink, no soft edges.
  for (int y : {1, 2, 3, 4, 5, 76, 77, 78, 79, 80})
    for (int x = 0; x < 320; ++x) {
      const u8 v = mask[y * 320 + x];
      EXPECT_TRUE(v == 0 || v == 31) << x << "," << y;
    }
  // The overlay sees the bottom rows of the title line.
  int shown = 0;
  // Rows 50 to 55, the last six of the first box.
  for (int i = 50 * 320; i < 56 * 320; ++i) shown += mask[i] != 0;
  EXPECT_GT(shown, 100);
}

TEST(Artwork, FirstPictureUses240ValuesOnItsBackground) {
  const std::vector<u8> px = decoded(first_stored_picture());
  std::set<int> values(px.begin(), px.end());
  EXPECT_EQ(values.size(), 240u);
  EXPECT_LE(*values.rbegin(), 247);
  std::array<int, 256> count{};
  for (u8 v : px) ++count[v];
  // The position of the largest count is the most frequent value itself: 35, the background.
  EXPECT_EQ(std::max_element(count.begin(), count.end()) - count.begin(), 35);
  EXPECT_GT(count[35], 32000);  // the background covers most of the picture
  // The border rows and columns are background: the figures stand free.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(px[x], 35) << x;
  for (int y = 0; y < 200; ++y) EXPECT_EQ(px[y * 320 + 319], 35) << y;
}

TEST(Artwork, SecondPictureIsLetteringOnBlack) {
  const std::vector<u8> px = decoded(second_stored_picture());
  EXPECT_GT(share(px, [](u8 v) { return v == 0; }), 0.5);
}

// Dividing by four takes 8-bit colour levels to the 6-bit levels of a VGA palette: 255 / 4 gives
// 63, the highest, and the remainder is dropped.
TEST(Artwork, PicturePaletteIsTheFirstPicturesOwnPaletteDividedByFour) {
  const auto pal = assets::palette_picture();
  const auto store = assets::picture_store();
  // A palette is 256 entries of 3 bytes, 768 in all. It forms the tail of the first stored
  // picture, so it ends where the second begins.
  const std::size_t file_palette = assets::kSecondPictureOffset - 768;
  for (std::size_t i = 0; i < 768; ++i) EXPECT_EQ(pal[i], store[file_palette + i] / 4) << "byte " << i;
  EXPECT_EQ(pal[0], 63);
  EXPECT_EQ(pal[1], 63);
  EXPECT_EQ(pal[2], 63);
  // Entry 35, the background, starts at byte 35 x 3 = 105.
  EXPECT_EQ(pal[35 * 3], 27);
  EXPECT_EQ(pal[35 * 3 + 1], 22);
  EXPECT_EQ(pal[35 * 3 + 2], 21);
  // The first picture's values end at 247, so the entries from 248 on stay zero.
  for (int i = 248 * 3; i < 768; ++i) EXPECT_EQ(pal[i], 0) << i;
  // Every colour the sprite and picture use is a distinct colour.
  std::set<std::array<u8, 3>> colours;
  for (int e = 0; e < 248; ++e) colours.insert({pal[3 * e], pal[3 * e + 1], pal[3 * e + 2]});
  EXPECT_EQ(colours.size(), 248u);
}

// The second picture's palette is the last 768 bytes of the store. Entry 0, its bytes 0 to 2, must
// come out black; the rest must match the card palette after the division.
TEST(Artwork, SecondPicturePaletteIsTheCardPaletteOnBlack) {
  const auto flip = assets::palette_flip();
  const auto store = assets::picture_store();
  const std::size_t file_palette = store.size() - 768;
  for (std::size_t i = 0; i < 768; ++i) EXPECT_EQ(store[file_palette + i] / 4, i < 3 ? 0 : flip[i]) << "byte " << i;
}

TEST(Artwork, DataBlockHoldsTheArtworkAtItsOffsets) {
  const DataBlock b = DataBlock::stored();
  struct Placed {
    const char* name;
    u16 offset;
    std::span<const u8> bytes;
  };
  const Placed placed[] = {
      {"flip_picture_a", at::flip_picture_a, assets::flip_picture_a()},
      {"flip_picture_b", at::flip_picture_b, assets::flip_picture_b()},
      {"sprite_picture", at::sprite_picture, assets::sprite_picture()},
      {"palette_picture", at::palette_picture, assets::palette_picture()},
      {"sidebar_picture", at::sidebar_picture, assets::sidebar_picture()},
  };
  for (const Placed& p : placed) {
    // The region is asked for with the artwork's own length, so comparing without a second end
    // iterator stays within both.
    const auto in_block = b.region(p.offset, p.bytes.size());
    EXPECT_TRUE(std::equal(in_block.begin(), in_block.end(), p.bytes.begin())) << p.name;
  }
}

}  // namespace
}  // namespace ag
