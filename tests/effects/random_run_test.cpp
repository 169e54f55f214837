// A run of generator calls with the state kept between them against the
// same calls made one by one: the same results in the same order and the
// same block afterwards. A run of the full period passes every state once,
// among them each of those whose neighbours reach the state's own bytes and
// those whose neighbours wrap past either end of the block.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

TEST(SampleRandomRun, MatchesSingleCallsOverTheWholePeriod) {
  std::mt19937 rng(5);
  for (const u32 count : {0u, 1u, 2u, 1600u, 65536u + 300u}) {
    auto db = effects_test::zero_block();
    for (auto& b : db->bytes()) b = static_cast<u8>(rng());
    auto one_by_one = std::make_unique<DataBlock>(*db);
    std::vector<u16> got;
    sample_random_run(*db, count, [&](u16 r) { got.push_back(r); });
    std::vector<u16> want;
    for (u32 i = 0; i < count; ++i) want.push_back(sample_random(*one_by_one));
    EXPECT_EQ(got, want) << count << " calls";
    EXPECT_EQ(db->bytes(), one_by_one->bytes()) << count << " calls";
  }
}

TEST(SampleRandomRun, AStateBesideItsOwnBytesSumsTheNewState) {
  // Old states from 81 below the state's offset to 82 above it read one of
  // its two bytes; with a block of zeros only those bytes count.
  for (int d = -83; d <= 84; ++d) {
    auto db = effects_test::zero_block();
    const auto s = static_cast<u16>(at::rng_state + d);
    db->rng_state() = s;
    auto one = std::make_unique<DataBlock>(*db);
    u16 got = 0;
    sample_random_run(*db, 1, [&](u16 r) { got = r; });
    EXPECT_EQ(got, sample_random(*one)) << "state " << s;
    EXPECT_EQ(db->bytes(), one->bytes()) << "state " << s;
  }
}

}  // namespace
}  // namespace ag
