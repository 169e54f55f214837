// The generator and the card-flip warp against byte-by-byte definitions
// with every offset wrapped: both read through plain pointers where nothing
// wraps and fall back to wrapped offsets elsewhere, so the cases sit on each
// side of where wrapping begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

using effects_test::zero_block;

TEST(SampleRandomPaths, EveryStateNearTheBlocksEndsSumsTheWrappedNeighbours) {
  std::mt19937 rng(17);
  auto db = zero_block();
  for (auto& b : db->bytes()) b = static_cast<u8>(rng());
  std::vector<unsigned> states;
  for (unsigned s = 0; s < 200; ++s) states.push_back(s);
  for (unsigned s = 65300; s < 65536; ++s) states.push_back(s);
  for (unsigned s : states) {
    // Keep the state's own bytes out of the way: the state is stored first.
    db->rng_state() = static_cast<u16>(s);
    unsigned sum = 0;
    const int d[8] = {-1, -80, -79, -81, 1, 80, 79, 81};
    const auto next = static_cast<u16>(s * 35077u + 1u);
    for (int k : d) {
      const auto o = static_cast<u16>(static_cast<int>(s) + k);
      // The state word lies far from these offsets.
      sum += (*db)[o];
    }
    const auto want = static_cast<u16>((sum >> 3) | ((sum & 7u) << 13));
    ASSERT_EQ(sample_random(*db), want) << "state " << s;
    ASSERT_EQ(db->rng_state(), next) << "state " << s;
  }
}

void reference_warp(DataBlock& db, Page& back) {
  back.clear_visible();
  trace_edge(db);
  const int columns = std::clamp<int>(db.x2(), 0, 320);
  for (int v = 0; v < 100; ++v) {
    const auto o = static_cast<u16>((100 + v) * 320 + db.flip_left());
    const auto row = static_cast<u16>(at::flip_picture_a + v * db.flip_width());
    for (int c = 0; c < columns; ++c)
      back[static_cast<u16>(o + c)] = db[static_cast<u16>(row + db[static_cast<u16>(at::edge_table + c)])];
    db.flip_row() = static_cast<u16>(v + 1);
  }
}

TEST(FlipFramePaths, MatchesTheWrappedDefinitionWhereRowsOrPicturesWrap) {
  struct Case {
    int left, width, x2;
  };
  // Screen rows from column 195 (the show), rows that run past offset
  // 65535 (a left edge near the end of the tail), picture rows that run
  // past the block's end (wide rows of a far picture) and random ones.
  std::vector<Case> cases = {{195, 125, 124}, {195, 125, 1},  {33000, 125, 124}, {33535, 125, 320},
                             {195, 640, 124}, {195, 520, 300}, {-200, 125, 124}, {34000, 700, 250}};
  std::mt19937 rng(5);
  for (int i = 0; i < 20; ++i)
    cases.push_back({static_cast<int>(rng() % 65536) - 32768, static_cast<int>(rng() % 800),
                     static_cast<int>(rng() % 330)});
  for (const auto& c : cases) {
    auto db = std::make_unique<DataBlock>(DataBlock::stored());
    std::mt19937 fill(static_cast<unsigned>(c.left + 7 * c.width));
    for (int k = 0; k < 20000; ++k) (*db)[static_cast<u16>(at::flip_picture_a + k)] = static_cast<u8>(fill());
    db->flip_left() = static_cast<i16>(c.left);
    db->flip_width() = static_cast<u16>(c.width);
    db->x1() = 0;
    db->y1() = 0;
    db->y2() = 125;
    db->x2() = static_cast<i16>(c.x2);
    auto want_db = std::make_unique<DataBlock>(*db);
    auto back = std::make_unique<Page>();
    auto want_back = std::make_unique<Page>();
    Display display;
    flip_frame(*db, *back, display);
    reference_warp(*want_db, *want_back);
    EXPECT_EQ(back->bytes(), want_back->bytes()) << "left " << c.left << " width " << c.width << " x2 " << c.x2;
    EXPECT_EQ(db->bytes(), want_db->bytes()) << "left " << c.left << " width " << c.width << " x2 " << c.x2;
  }
}

}  // namespace
}  // namespace ag
