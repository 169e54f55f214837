#include "terminal/pacing.h"

#include <gtest/gtest.h>

namespace ag {
namespace {

using namespace std::chrono_literals;
using P = TerminalPacer;

struct Paced : ::testing::Test {
  // Virtual time 0 at real time t0; one picture drawn at once.
  void SetUp() override {
    pacer.start(t0, 0ms);
    ASSERT_TRUE(pacer.should_draw(0ms, std::nullopt, t0, false));
    pacer.drawn(t0);
  }
  P pacer;
  const P::Time t0 = P::Clock::now();
};

TEST_F(Paced, APictureIsDueAtItsVirtualTime) {
  EXPECT_EQ(pacer.due(0ms), t0);
  EXPECT_EQ(pacer.due(1500ms), t0 + 1500ms);
}

TEST_F(Paced, OnTimeOrSlightlyLatePicturesAreDrawn) {
  EXPECT_TRUE(pacer.should_draw(29ms, std::nullopt, t0 + 29ms, false));
  EXPECT_TRUE(pacer.should_draw(29ms, 100ms, t0 + 29ms + P::kLate, false));
}

TEST_F(Paced, LatePicturesAreSkippedUntilNothingWasDrawnForAWhile) {
  const P::Time drawn_at = t0 + 10ms;
  pacer.drawn(drawn_at);
  // Late by more than kLate.
  EXPECT_FALSE(pacer.should_draw(20ms, std::nullopt, t0 + 20ms + P::kLate + 1ms, false));
  // Replaced already in real time, however slightly late.
  EXPECT_FALSE(pacer.should_draw(20ms, 25ms, t0 + 26ms, false));
  // But a picture goes out at least every kMaxGap.
  EXPECT_TRUE(pacer.should_draw(20ms, 25ms, drawn_at + P::kMaxGap, false));
  // And when asked for (the last frame, before the key wait).
  EXPECT_TRUE(pacer.should_draw(20ms, 25ms, t0 + 26ms, true));
}

TEST_F(Paced, AStallMovesTheClockOnInsteadOfRacing) {
  // Virtual 100 ms comes 5 s late: it is drawn, and from now on the show
  // runs 5 s later than planned.
  const P::Time late = t0 + 5100ms;
  EXPECT_TRUE(pacer.should_draw(100ms, std::nullopt, late, false));
  pacer.drawn(late);
  EXPECT_EQ(pacer.due(100ms), late);
  EXPECT_EQ(pacer.due(130ms), late + 30ms);
  EXPECT_TRUE(pacer.should_draw(130ms, std::nullopt, late + 30ms, false));
}

TEST_F(Paced, AShiftAddsTimeTheShowDidNotSee) {
  pacer.shift(7s);
  EXPECT_EQ(pacer.due(1s), t0 + 8s);
}

}  // namespace
}  // namespace ag
