// When a paced frontend (the window, the page) shows what: the presenter driven by the display's virtual
// clock and a fake real clock, so that every due time can be checked exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "display/display.h"
#include "effects/effects.h"
#include "app/app.h"
#include "app/pacing.h"

namespace ag {
namespace {

constexpr u64 R = Display::kCyclesPerRefresh;

struct Shown {
  Nanos at;       // fake real time of the show
  u64 cycles;     // virtual time of the picture
  u8 pixel0;      // screen offset 0
  std::array<u8, 768> dac;
  u8 crtc9;
};

// Plays the part of the show driver and of the window: the display reports
// its changes to the presenter, the test calls polls and advances real time
// for work done between them.
class Rig : private DisplayObserver {
 public:
  Rig()
      : presenter_(Presenter::Hooks{[this] { return now_; },
                                    [this](Nanos t) {
                                      // A sleep may end late, never early.
                                      if (t > now_) now_ = t + oversleep;
                                    },
                                    [this](const Display& s) {
                                      shows.push_back({now_, s.cycles(), s.screen()[0], s.dac(), s.crtc9()});
                                    }}) {
    d.set_observer(this);
  }
  ~Rig() override { d.set_observer(nullptr); }

  void work(Nanos t) { now_ += t; }
  Nanos now() const { return now_; }
  void poll() { d.escape_down(); }
  void present(u8 colour) {
    back[0] = colour;
    d.present(back);
  }

  Display d;
  Page back;
  std::vector<Shown> shows;
  std::vector<u64> present_refreshes;
  Nanos oversleep{0};
  Presenter& presenter() { return presenter_; }

 private:
  void display_changed(Change c) override {
    if (c == Change::Present) present_refreshes.push_back(d.refresh());
    if (c == Change::TextMode)
      presenter_.discard();
    else
      presenter_.changed(d);
  }
  void before_poll() override { presenter_.at_poll(); }
  void wait_for_key() override { presenter_.flush(); }

  Nanos now_{1'000'000'000};  // any origin: the presenter starts at the first change
  Presenter presenter_;
};

std::array<u8, 768> ramp(u8 base) {
  std::array<u8, 768> p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<u8>((base + i) & 63);
  return p;
}

Nanos real_of_refreshes(u64 refreshes) { return cycles_to_real(refreshes * R); }

// --- Presents on the virtual clock ---

struct HoldCase {
  unsigned fps;
  u64 refreshes_apart;  // between successive presents
};

class PresentHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(PresentHold, EachPresentLandsOnItsRefreshAndIsShownThen) {
  const HoldCase c = GetParam();
  Rig rig;
  rig.d.set_present_hold(present_hold_cycles(c.fps));
  rig.d.set_graphics_mode();
  const Nanos start = rig.now();
  for (int k = 0; k < 8; ++k) {
    rig.present(static_cast<u8>(k + 1));
    rig.work(Nanos{2'000'000});  // composing and polling take 2 ms of real time
    rig.poll();
  }
  ASSERT_EQ(rig.present_refreshes.size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(rig.present_refreshes[k], k * c.refreshes_apart) << "present " << k;
  // The graphics mode and the first present share refresh 0: one show.
  ASSERT_EQ(rig.shows.size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(rig.shows[k].pixel0, k + 1);
    // Shown when real time reaches the present's virtual time, or at the
    // poll if the frame took longer than that.
    const Nanos due = start + real_of_refreshes(k * c.refreshes_apart);
    EXPECT_EQ(rig.shows[k].at, std::max(due, start + Nanos{2'000'000} * static_cast<long>(k + 1)))
        << "present " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Fps, PresentHold,
                         ::testing::Values(HoldCase{35, 2},  // the default: every other refresh
                                           HoldCase{70, 1}, HoldCase{60, 2}, HoldCase{30, 3}, HoldCase{24, 3},
                                           HoldCase{10, 7}, HoldCase{1, 70}));

TEST(WindowPacing, DefaultHoldShowsThirtyFivePresentsPerSecond) {
  Rig rig;
  rig.d.set_present_hold(present_hold_cycles(35));
  rig.d.set_graphics_mode();
  for (int k = 0; k < 351; ++k) {
    rig.present(static_cast<u8>(k));
    rig.poll();
  }
  // 350 intervals of two refreshes: 700 / 70.086 s.
  const Nanos span = rig.shows.back().at - rig.shows.front().at;
  EXPECT_EQ(span, real_of_refreshes(700));
  EXPECT_NEAR(static_cast<double>(span.count()) * 1e-9, 9.988, 0.001);
}

TEST(WindowPacing, UnpacedPresentsAreShownAtMostOncePerRealRefreshTheLatestWinning) {
  Rig rig;
  rig.d.set_present_hold(present_hold_cycles(0));
  rig.d.set_graphics_mode();
  for (int k = 1; k <= 100; ++k) {
    rig.present(static_cast<u8>(k));
    rig.work(Nanos{1'000'000});  // a frame every millisecond
    rig.poll();
  }
  rig.d.wait_key();  // the ending shows what is still waiting
  for (u64 r : rig.present_refreshes) EXPECT_EQ(r, 0u);
  // 100 ms of frames: about one show per 14.27 ms, plus the last frame.
  ASSERT_GE(rig.shows.size(), 7u);
  ASSERT_LE(rig.shows.size(), 9u);
  for (std::size_t i = 1; i + 1 < rig.shows.size(); ++i)
    EXPECT_GE(rig.shows[i].at - rig.shows[i - 1].at, kRefreshTime);
  EXPECT_EQ(rig.shows.back().pixel0, 100);
  // No waiting: each show happens at the poll where it was found due.
  EXPECT_EQ(rig.shows.back().at, rig.now());
}

// --- Changes within a refresh ---

TEST(WindowPacing, APaletteUploadAndTheModeSetBeforeItAreOneShow) {
  Rig rig;
  rig.d.set_graphics_mode();
  const auto pal = ramp(7);
  rig.d.set_palette(pal);  // 256 changes at virtual time 0
  rig.present(5);
  rig.poll();
  ASSERT_EQ(rig.shows.size(), 1u);
  EXPECT_EQ(rig.shows[0].dac, pal);
  EXPECT_EQ(rig.shows[0].pixel0, 5);
}

TEST(WindowPacing, TheMorphShowsOneEntryEveryThirdRefreshForTenPointNineSixSeconds) {
  Rig rig;
  rig.d.set_present_hold(present_hold_cycles(35));
  rig.d.set_graphics_mode();
  const auto from = ramp(1), to = ramp(40);
  rig.d.set_palette(from);
  rig.present(9);
  rig.poll();
  ASSERT_EQ(rig.shows.size(), 1u);
  const Nanos start = rig.shows[0].at;

  rig.d.morph_palette(to);
  rig.present(9);  // the next scene's first frame, in the morph's last refresh
  rig.poll();

  // One show per entry; the last entry and the present coalesce.
  ASSERT_EQ(rig.shows.size(), 257u);
  for (std::size_t e = 0; e < 256; ++e) {
    const Shown& s = rig.shows[e + 1];
    EXPECT_EQ(s.cycles, (3 * e + 3) * R) << "entry " << e;
    EXPECT_EQ(s.at, start + real_of_refreshes(3 * e + 3)) << "entry " << e;
    // Entries up to e have their new colour, the rest the old one.
    for (std::size_t i = 0; i < 256; i += 51) {
      const auto& want = i <= e ? to : from;
      EXPECT_EQ(s.dac[3 * i + 2], want[3 * i + 2] & 63) << "entry " << e << ", colour " << i;
    }
  }
  const double seconds = static_cast<double>((rig.shows.back().at - start).count()) * 1e-9;
  EXPECT_NEAR(seconds, 768 / 70.086, 0.0005);
}

TEST(WindowPacing, TheStretchShowsOneStepPerRefresh) {
  Rig rig;
  rig.d.set_graphics_mode();
  rig.present(1);
  rig.poll();
  stretch_scanlines(rig.d);
  rig.d.set_graphics_mode();  // the caller's mode switch, in the last step's refresh
  rig.present(1);
  rig.poll();
  ASSERT_EQ(rig.shows.size(), 1u + 31u);
  for (std::size_t k = 1; k <= 30; ++k) {
    EXPECT_EQ(rig.shows[k].cycles, k * R);
    EXPECT_EQ(rig.shows[k].at - rig.shows[0].at, real_of_refreshes(k)) << k;
    EXPECT_EQ(rig.shows[k].crtc9 & 31, k + 1) << k;
  }
  // The 31st step (v = 32) coalesces with the mode set that follows it.
  EXPECT_EQ(rig.shows[31].cycles, 31 * R);
  EXPECT_EQ(rig.shows[31].crtc9, Display::kNormalCrtc9);
  EXPECT_EQ(rig.shows[31].at - rig.shows[0].at, real_of_refreshes(31));
}

TEST(WindowPacing, APauseOnTheVirtualClockIsWaitedOutBeforeTheNextPicture) {
  Rig rig;
  rig.d.set_present_hold(present_hold_cycles(35));
  rig.d.set_graphics_mode();
  rig.present(1);
  rig.poll();
  const u64 pause = 3 * Display::kDotClock / 2;  // 1.5 s
  rig.d.advance(pause);
  rig.present(2);
  rig.poll();
  ASSERT_EQ(rig.shows.size(), 2u);
  EXPECT_EQ(rig.shows[1].at - rig.shows[0].at, cycles_to_real(pause));
}

// --- Staying in step with real time ---

TEST(WindowPacing, SleepsThatEndLateAreCaughtUpNotAccumulated) {
  Rig rig;
  rig.oversleep = Nanos{1'000'000};  // every sleep ends 1 ms late
  rig.d.set_graphics_mode();
  rig.present(1);
  rig.poll();
  const Nanos start = rig.shows[0].at;
  rig.d.morph_palette(ramp(3));
  rig.poll();
  ASSERT_EQ(rig.shows.size(), 257u);
  EXPECT_EQ(rig.shows.back().at - start, real_of_refreshes(768) + rig.oversleep);
}

TEST(WindowPacing, FallingFarBehindDoesNotShortenLaterWaits) {
  // Unpaced frames take real time but no virtual time; a morph after them
  // must still last its 768 refreshes rather than rush to catch up.
  Rig rig;
  rig.d.set_present_hold(present_hold_cycles(0));
  rig.d.set_graphics_mode();
  for (int k = 0; k < 50; ++k) {
    rig.present(static_cast<u8>(k));
    rig.work(Nanos{10'000'000});
    rig.poll();
  }
  const Nanos before = rig.now();
  rig.d.morph_palette(ramp(5));
  rig.present(1);
  rig.poll();
  const Nanos morph = rig.shows.back().at - before;
  EXPECT_GE(morph, real_of_refreshes(768) - PaceClock::kSlack);
  EXPECT_LE(morph, real_of_refreshes(768));
}

}  // namespace
}  // namespace ag
