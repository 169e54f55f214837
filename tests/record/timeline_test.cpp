/*
 * Checks how display changes at given cycle times become runs of equal video frames, one frame per
 * refresh. A scripted show drives a real Display and reports each change to a RefreshTimeline,
 * which hands back runs through a callback. The table cases expand those runs into a string with
 * one label per refresh and compare it with the expected string; the last test looks at run
 * lengths and change bits instead. The display is changed first and the timeline told afterwards,
 * at the same cycle.
 */
#include "record/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ag {
namespace {

constexpr u64 C = Display::kCyclesPerRefresh;
using Change = DisplayObserver::Change;

struct Event {
  u64 cycles;
  char label;  // the picture this change makes: '1'..'9'; 'T' = back to text mode
};

struct TimelineCase {
  const char* name;
  std::vector<Event> events;
  // Must not lie before the last event, since play() advances the display by the unsigned
  // difference.
  u64 end;
  const char* frames;  // the label each frame shows, '0' before any change
};

// Labels a picture by palette entry 1's red component.
char label_of(const Display& d) { return static_cast<char>('0' + d.dac()[3]); }

struct Recorded {
  std::string frames;
};

Recorded play(const TimelineCase& t) {
  Recorded r;
  RefreshTimeline timeline([&](const FrameRun& run) {
    EXPECT_EQ(run.first, r.frames.size()) << "runs follow each other";
    EXPECT_GE(run.count, 1u);
    // One character per refresh, so a character's index in the string is its refresh number and
    // the next run must start at the string's length.
    r.frames.append(run.count, label_of(run.picture));
  });
  Display d;
  d.set_graphics_mode();
  for (const Event& e : t.events) {
    // Event times are absolute but advance() takes a step, so events must be listed in time order:
    // an earlier one would wrap the unsigned subtraction. Equal times give a step of 0.
    d.advance(e.cycles - d.cycles());
    if (e.label == 'T') {
      d.set_text_mode();
      timeline.changed(d, Change::TextMode);
      continue;
    }
    // Stores the label's digit as the red component, which label_of() reads back: '2' becomes 2
    // and then '2' again.
    const u8 entry[3] = {static_cast<u8>(e.label - '0'), 0, 0};
    d.write_palette(1, entry);
    timeline.changed(d, Change::Palette);
  }
  d.advance(t.end - d.cycles());
  // Comes after the advance because the display's clock now marks the end: at 3 * C - 1 the third
  // refresh is only partly over, yet it gets its frame.
  timeline.finish(d);
  EXPECT_EQ(timeline.frames(), r.frames.size());
  return r;
}

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(Timeline, EachFrameShowsThePictureAsItStoodWhenItsRefreshBegan) {
  EXPECT_EQ(play(GetParam()).frames, GetParam().frames);
}

// A change shows from the first refresh starting at or after it: one at C + 1 misses refresh 1 and
// appears in refresh 2. A picture made exactly at the end gets one extra frame, so a show of 4 * C
// with a change there has five frames, not four.
INSTANTIATE_TEST_SUITE_P(
    Rule, Timeline,
    ::testing::Values(
        TimelineCase{"OnlyAStart", {{0, '1'}}, 0, "1"},
        TimelineCase{"AtRefreshStarts", {{0, '1'}, {2 * C, '2'}, {4 * C, '3'}}, 4 * C, "11223"},
        TimelineCase{"PartWayThroughARefreshIsSeenFromTheNext", {{0, '1'}, {C + 1, '2'}, {3 * C - 1, '3'}}, 3 * C,
                     "1123"},
        TimelineCase{"OneCycleBeforeARefreshStartIsSeenAtIt", {{0, '1'}, {2 * C - 1, '2'}}, 2 * C, "112"},
        TimelineCase{"AtOneInstantOnlyTheLastCounts", {{0, '1'}, {C, '2'}, {C, '3'}, {C, '4'}}, 2 * C, "14"},
        TimelineCase{"ChangesWithinOneRefreshAreSeenTogether", {{0, '1'}, {C + 5, '2'}, {C + 9, '3'}}, 3 * C, "113"},
        TimelineCase{"APartRefreshAtTheEndCounts", {{0, '1'}, {C, '2'}}, 3 * C - 1, "122"},
        TimelineCase{"AChangeAtTheVeryEndGetsItsFrame", {{0, '1'}, {3 * C, '2'}}, 3 * C, "1112"},
        TimelineCase{"ALateFirstChangeLeavesBlackBefore", {{2 * C, '1'}}, 3 * C, "001"},
        TimelineCase{"TextModeAtTheEndIsNotShown", {{0, '1'}, {2 * C, '2'}, {2 * C, 'T'}}, 2 * C, "112"},
        TimelineCase{"TextModeLaterStillEndsOnTheLastPicture", {{0, '1'}, {C, '2'}, {C + C / 2, 'T'}}, 3 * C,
                     "122"},
        TimelineCase{"AHeldLastPictureEndsWithTheShow", {{0, '1'}, {2 * C, '2'}, {4 * C, 'T'}}, 4 * C, "1122"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Timeline, RunsCarryTheChangesMadeSinceThePreviousRun) {
  std::vector<unsigned> changes;
  std::vector<u64> counts;
  RefreshTimeline timeline([&](const FrameRun& run) {
    changes.push_back(run.changes);
    counts.push_back(run.count);
  });
  Display d;
  d.set_graphics_mode();
  timeline.changed(d, Change::GraphicsMode);
  Page page;
  d.present(page);
  timeline.changed(d, Change::Present);
  d.advance(2 * C);
  const u8 entry[3] = {1, 2, 3};
  d.write_palette(7, entry);
  timeline.changed(d, Change::Palette);
  d.write_crtc9(0x43);
  timeline.changed(d, Change::Crtc);
  d.advance(10 * C);  // a long still stretch: one run
  // Presents at 12 * C, just as the show ends, so this change forms a run of its own with a single
  // frame.
  d.present(page);
  timeline.changed(d, Change::Present);
  timeline.finish(d);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], change_bit(Change::GraphicsMode) | change_bit(Change::Present));
  EXPECT_EQ(changes[1], change_bit(Change::Palette) | change_bit(Change::Crtc));
  EXPECT_EQ(changes[2], change_bit(Change::Present));
  EXPECT_EQ(counts, (std::vector<u64>{2, 10, 1}));
}

}  // namespace
}  // namespace ag
