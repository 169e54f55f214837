// The blits against byte-by-byte definitions over many positions: the
// sprite has a direct path for positions where it ends inside the page and a
// wrapping path for the rest, so the positions straddle that boundary
// (its last byte at offset 65535, and one further) as well as random ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

using effects_test::copy_of;
using effects_test::random_page;
using effects_test::zero_block;

void reference_blit(const DataBlock& db, Page& page) {
  auto o = static_cast<u16>(db.y1() * 320 + db.x1());
  for (int r = 0; r < 60; ++r) {
    for (int c = 0; c < 100; ++c, o = static_cast<u16>(o + 1)) {
      const u8 v = db[static_cast<u16>(at::sprite_picture + r * 100 + c)];
      if (v != 35) page[o] = v;
    }
    o = static_cast<u16>(o + 220);
  }
}

struct Position {
  int x, y;
};

TEST(BlitSpritePaths, MatchTheByteByByteDefinition) {
  std::mt19937 rng(21);
  auto db = zero_block();
  // A sprite with plenty of transparent bytes, zeros and 255s.
  for (int i = 0; i < 6000; ++i) {
    const unsigned pick = rng() % 4;
    (*db)[static_cast<u16>(at::sprite_picture + i)] =
        pick == 0 ? u8{35} : pick == 1 ? u8{0} : pick == 2 ? u8{255} : static_cast<u8>(rng());
  }
  // 65536 - (59 * 320 + 100) = 46456 = 145 * 320 + 56: the last offset
  // that keeps the whole sprite inside the page.
  std::vector<Position> positions = {{56, 145}, {57, 145}, {55, 145}, {0, 0},    {219, 0},  {220, 0},
                                     {221, 0},  {319, 199}, {0, -1},  {-1, 0},   {-100, -60}, {60, 70},
                                     {16, 146}, {56, -59},  {32767, 0}, {0, 32767}};
  for (int i = 0; i < 40; ++i)
    positions.push_back({static_cast<int>(rng() % 700) - 200, static_cast<int>(rng() % 500) - 150});
  for (const auto& pos : positions) {
    db->x1() = static_cast<i16>(pos.x);
    db->y1() = static_cast<i16>(pos.y);
    auto got = random_page(static_cast<unsigned>(pos.x * 1000 + pos.y));
    auto want = copy_of(*got);
    blit_sprite(*db, *got);
    reference_blit(*db, *want);
    ASSERT_EQ(got->bytes(), want->bytes()) << "sprite at (" << pos.x << ", " << pos.y << ")";
  }
}

TEST(OverlayTitlePaths, MatchesTheByteByByteDefinition) {
  std::mt19937 rng(8);
  std::vector<u8> mask(64000);
  for (auto& m : mask) m = (rng() % 3 == 0) ? static_cast<u8>(rng()) : u8{0};
  auto got = random_page(12);
  auto want = copy_of(*got);
  overlay_title(*got, std::span<const u8, 64000>(mask.data(), 64000));
  for (int i = 0; i < 48000; ++i)
    if (mask[static_cast<std::size_t>(16000 + i)] != 0) (*want)[static_cast<u16>(i)] = 30;
  EXPECT_EQ(got->bytes(), want->bytes());
}

}  // namespace
}  // namespace ag
