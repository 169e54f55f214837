#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

using effects_test::zero_block;

// The eight offsets the generator sums for an old state s, in its order.
std::array<u16, 8> neighbours_of(u16 s) {
  return {static_cast<u16>(s - 1),  static_cast<u16>(s - 80), static_cast<u16>(s - 79),
          static_cast<u16>(s - 81), static_cast<u16>(s + 1),  static_cast<u16>(s + 80),
          static_cast<u16>(s + 79), static_cast<u16>(s + 81)};
}

TEST(SampleRandom, StateStepsFromTheStoredSeed) {
  auto db = zero_block();
  db->rng_state() = 17185;
  // (s * 35077 + 1) mod 65536, worked out by hand from 17185 on.
  const u16 expected[] = {63654, 45375, 11580, 65069, 3042, 11627};
  for (u16 want : expected) {
    sample_random(*db);
    EXPECT_EQ(db->rng_state(), want);
  }
  // Low byte first, at the state's own offset.
  EXPECT_EQ((*db)[58119], 11627 & 0xFF);
  EXPECT_EQ((*db)[58120], 11627 >> 8);
}

TEST(SampleRandom, StateVisitsEveryValueOncePerPeriod) {
  auto db = zero_block();
  db->rng_state() = 17185;
  std::vector<bool> seen(65536, false);
  for (int i = 0; i < 65536; ++i) {
    sample_random(*db);
    ASSERT_FALSE(seen[db->rng_state()]) << "repeat after " << i << " calls";
    seen[db->rng_state()] = true;
  }
  EXPECT_EQ(db->rng_state(), 17185);
}

struct SumCase {
  const char* what;
  std::array<u8, 8> bytes;  // at s-1, s-80, s-79, s-81, s+1, s+80, s+79, s+81
  u16 result;
};

const SumCase kSums[] = {
    {"ten to eighty: S = 360", {10, 20, 30, 40, 50, 60, 70, 80}, 45},
    {"a single 1: S = 1", {0, 0, 0, 0, 1, 0, 0, 0}, 32 << 8},
    {"all 255: S = 2040", {255, 255, 255, 255, 255, 255, 255, 255}, 255},
    {"S = 7", {0, 3, 0, 0, 0, 0, 4, 0}, 224 << 8},
    {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"S = 8: bit 0 set", {0, 0, 0, 8, 0, 0, 0, 0}, 1},
    {"S = 255: every bit of the rotation", {1, 2, 4, 8, 16, 32, 64, 128}, (255 >> 3) | (7 << 13)},
};

TEST(SampleRandom, ResultIsTheNeighbourSumRotatedRightByThree) {
  // An old state well inside the block, with its neighbours planted and
  // every byte around them that is not a neighbour set to 255.
  const u16 s = 20000;
  for (const auto& c : kSums) {
    auto db = zero_block();
    for (int d = -170; d <= 170; ++d) (*db)[static_cast<u16>(s + d)] = 255;
    const auto at = neighbours_of(s);
    for (int k = 0; k < 8; ++k) (*db)[at[k]] = c.bytes[k];
    db->rng_state() = s;
    const u16 r = sample_random(*db);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(r & 0x1F00, 0) << c.what << ": bits 8..12 are never set";
  }
}

TEST(SampleRandom, StateZeroWrapsToTheEndOfTheBlock) {
  auto db = zero_block();
  // Offsets 65535, 65456, 65457, 65455 below 0 and 1, 80, 79, 81 above it.
  const std::array<u16, 8> at = {65535, 65456, 65457, 65455, 1, 80, 79, 81};
  const std::array<u8, 8> bytes = {1, 2, 4, 8, 16, 32, 64, 128};
  for (int k = 0; k < 8; ++k) (*db)[at[k]] = bytes[k];
  (*db)[0] = 255;      // the state's own place is not summed
  (*db)[65534] = 255;  // nor the bytes just outside the neighbours
  (*db)[2] = 255;
  (*db)[82] = 255;
  (*db)[65454] = 255;
  db->rng_state() = 0;
  EXPECT_EQ(sample_random(*db), (255 >> 3) | (7 << 13));
  EXPECT_EQ(db->rng_state(), 1);
}

TEST(SampleRandom, ZeroRegionYieldsZeroInTheStoredBlock) {
  auto db = std::make_unique<DataBlock>(DataBlock::stored());
  // Every neighbour of 60000 lies at 58123 or beyond, which the show never
  // writes.
  db->rng_state() = 60000;
  const u16 r = sample_random(*db);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(r & 1, 0);
  EXPECT_EQ(r >> 8, 0);
}

struct NearStateCase {
  const char* what;
  u16 old_state;
  u16 result;  // from the bytes of the new state, not of the old one
};

const NearStateCase kNearState[] = {
    // s + 1 is the low byte of the new state 42271 (31); the old one was 6.
    {"state just before its own offset", 58118, (31 >> 3) | ((31 & 7) << 13)},
    // s - 81 and s - 80 are both bytes of the new state 35001 (185 and 136).
    {"state 81 bytes past its own offset", 58200, ((185 + 136) >> 3) | (((185 + 136) & 7) << 13)},
};

TEST(SampleRandom, StateNearItsOwnOffsetSumsTheNewState) {
  for (const auto& c : kNearState) {
    auto db = zero_block();
    db->rng_state() = c.old_state;
    EXPECT_EQ(sample_random(*db), c.result) << c.what;
  }
}

TEST(SampleRandom, WritesOnlyTheState) {
  auto db = std::make_unique<DataBlock>(DataBlock::stored());
  db->rng_state() = 47400;  // among the live fields
  const auto before = db->bytes();
  sample_random(*db);
  for (int o = 0; o < 65536; ++o) {
    if (o == 58119 || o == 58120) continue;
    ASSERT_EQ(db->bytes()[o], before[o]) << "offset " << o;
  }
}

}  // namespace
}  // namespace ag
