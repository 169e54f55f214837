/*
 * Holds the show's frame loop to its counter and to Esc, then checks the trace line of a present
 * and the checksums printed in it. A host injects the key before a chosen poll, while lambdas
 * count the loop's callbacks and collect trace lines. Each frame runs the body and polls once; the
 * second callback runs only when another frame follows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/show.h"

namespace ag {
namespace {

// Presses Esc just before a chosen poll.
struct EscAt : Host {
  unsigned poll;
  explicit EscAt(unsigned p) : poll(p) {}
  void before_poll(Display& d, unsigned n) override {
    if (n == poll) d.key_event(Display::kEscape);
  }
};

// The second callback runs between frames, so expected_afters is one less than expected_bodies in
// each row below, whether the count runs out or Esc ends the loop.
struct LoopCase {
  u16 count;
  unsigned esc_poll;  // 0: never
  int expected_bodies;
  int expected_afters;
  bool expected_result;
};

class FrameLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FrameLoop, RunsExactlyNFramesAndEndsAfterTheBodyOnEsc) {
  const LoopCase c = GetParam();
  EscAt host(c.esc_poll);
  std::vector<std::string> trace;
  Show show(host, [&](std::string_view line) { trace.emplace_back(line); });
  show.db().frame_counter() = c.count;
  int bodies = 0, afters = 0;
  std::vector<unsigned> frames;
  bool result = show.frame_loop(
      [&] {
        ++bodies;
        frames.push_back(show.frame());
      },
      [&] { ++afters; });
  EXPECT_EQ(result, c.expected_result);
  EXPECT_EQ(bodies, c.expected_bodies);
  EXPECT_EQ(afters, c.expected_afters);
  EXPECT_EQ(show.polls(), static_cast<unsigned>(c.expected_bodies));
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], i + 1);
  if (!c.expected_result) {
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "escape bolts " + std::to_string(c.esc_poll) + " poll=" + std::to_string(c.esc_poll));
    // The counter was not decreased for the frame that saw Esc.
    EXPECT_EQ(show.db().frame_counter(), c.count - c.esc_poll + 1);
  } else {
    EXPECT_EQ(show.db().frame_counter(), 0);
  }
}

// In the last row Esc arrives at poll 3: three bodies, two callbacks between them, and a counter
// that went 5, 4, 3 and stays at 5 - 3 + 1 = 3.
INSTANTIATE_TEST_SUITE_P(Counts, FrameLoop,
                         ::testing::Values(LoopCase{1, 0, 1, 0, true}, LoopCase{100, 0, 100, 99, true},
                                           LoopCase{5, 1, 1, 0, false}, LoopCase{5, 5, 5, 4, false},
                                           LoopCase{5, 3, 3, 2, false}));

// The counter is decreased before it is tested, so 0 becomes 65535 and comes back to 0 only after
// 65536 frames.
TEST(FrameLoop, ACountOfZeroRunsThroughTheWholeSixteenBitRange) {
  Host host;
  Show show(host);
  show.db().frame_counter() = 0;
  int bodies = 0;
  show.frame_loop([&] { ++bodies; });
  EXPECT_EQ(bodies, 65536);
}

TEST(Show, PresentLinesCountPresentsAndNameSceneAndFrame) {
  Host host;
  std::vector<std::string> trace;
  Show show(host, [&](std::string_view line) { trace.emplace_back(line); });
  show.set_frame(3);
  show.display().present(show.back());
  ASSERT_EQ(trace.size(), 1u);
  // An all-zero screen and an all-zero DAC.
  EXPECT_EQ(trace[0], "present 1 bolts 3 screen=" + crc_hex(crc32_of(show.display().screen().data(), 64000)) +
                          " dac=" + crc_hex(crc32_of(show.display().dac().data(), 768)));
  EXPECT_EQ(show.presents(), 1u);
}

TEST(Crc32, MatchesTheStandardCheckValue) {
  const char* s = "123456789";
  EXPECT_EQ(crc_hex(crc32_of(s, 9)), "cbf43926");
  EXPECT_EQ(crc_hex(crc32_of(s, 0)), "00000000");
}

}  // namespace
}  // namespace ag
