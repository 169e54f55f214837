// What the viewer is told, the same in the window's title, the terminal's
// status line and the page: the scene, the time, the look and the state.
#include "app/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"

namespace ag {
namespace {

// Turns seconds of the show into cycles of the dot clock, the unit of a timeline, dropping any
// fraction of a cycle. The argument must not be negative, since casting a negative double to an
// unsigned type is undefined.
constexpr u64 seconds(double s) { return static_cast<u64>(s * static_cast<double>(Display::kDotClock)); }
Nanos ms(long long v) { return std::chrono::milliseconds(v); }

// A show of 48 s: Bolts, Terrain from 6 s, Globe from 12.5 s.
ShowTimeline small_show() {
  ShowTimeline t;
  // The end lies a fraction past 48 s, so a total of 0:48 in the expected lines also shows that
  // the length is rounded down.
  t.end = seconds(48.2);
  t.scenes = {{SceneId::Bolts, 0}, {SceneId::Terrain, seconds(6)}, {SceneId::Globe, seconds(12.5)}};
  return t;
}

// Each case starts from a fresh status and clock, so nothing carries over from one to the next.
// The line is scene, time and look joined by the dot, and the state is added behind a further dot
// only when there is one. The title is the same line behind the program's name.
TEST(ViewerStatus, TellsSceneTimeLookAndState) {
  const std::string dot = " \u00b7 ";
  struct Case {
    const char* what;
    // A negative value means that no picture has been shown: the loop then leaves out shown(), and
    // the line falls back to the first scene at 0:00.
    double shown_at;  // seconds of the show
    // A plain function pointer, so the lambdas in the table cannot capture; they work only on the
    // status and clock handed to them.
    void (*set)(ViewerStatus&, ViewClock&);
    // The state is expected twice, as the tail of the line and by itself; it is empty while the
    // show plays at normal speed with nothing pending.
    std::string line, state;
  };
  const std::vector<Case> cases = {
      {"before the first picture", -1, [](ViewerStatus&, ViewClock&) {}, "Bolts" + dot + "0:00 / 0:48" + dot + "sharp look",
       ""},
      {"the scene of the picture on screen", 14.9, [](ViewerStatus&, ViewClock&) {},
       "Globe" + dot + "0:14 / 0:48" + dot + "sharp look", ""},
      {"a scene from its first cycle on", 6, [](ViewerStatus&, ViewClock&) {},
       "Terrain" + dot + "0:06 / 0:48" + dot + "sharp look", ""},
      {"every look is named", 1, [](ViewerStatus& s, ViewClock&) { s.set_look(Look::Crt); },
       "Bolts" + dot + "0:01 / 0:48" + dot + "crt look", ""},
      {"paused", 2,
       [](ViewerStatus&, ViewClock& c) {
         // Started and paused at the same instant. The time in the line still reads 0:02, because
         // it comes from the picture last shown and not from the clock.
         c.start(ms(0), ms(0));
         c.control(PlaybackKey::PauseResume, ms(0));
       },
       "Bolts" + dot + "0:02 / 0:48" + dot + "sharp look" + dot + "paused (F5 plays on, F6 steps)",
       "paused (F5 plays on, F6 steps)"},
      {"the speed", 2,
       [](ViewerStatus&, ViewClock& c) {
         // One press of Faster from normal speed gives 2x, and one of Slower, further down, 0.5x.
         c.start(ms(0), ms(0));
         c.control(PlaybackKey::Faster, ms(0));
       },
       "Bolts" + dot + "0:02 / 0:48" + dot + "sharp look" + dot + "2x speed", "2x speed"},
      {"an Esc on its way", 7, [](ViewerStatus& s, ViewClock&) { s.set_escape_pending(true); },
       "Terrain" + dot + "0:07 / 0:48" + dot + "sharp look" + dot + "ending at the next chance",
       "ending at the next chance"},
      {"an Esc at half speed", 7,
       [](ViewerStatus& s, ViewClock& c) {
         // Two states hold at once here: the speed comes first, and a comma joins them instead of
         // the dot that separates the other parts.
         c.start(ms(0), ms(0));
         c.control(PlaybackKey::Slower, ms(0));
         s.set_escape_pending(true);
       },
       "Terrain" + dot + "0:07 / 0:48" + dot + "sharp look" + dot + "0.5x speed, ending at the next chance",
       "0.5x speed, ending at the next chance"},
      {"the final wait, whatever else", 48.2,
       [](ViewerStatus& s, ViewClock& c) {
         // The clock is paused as well, yet the final wait is the only state told: it replaces the
         // others and does not join them.
         c.start(ms(0), ms(0));
         c.control(PlaybackKey::PauseResume, ms(0));
         s.set_waiting(true);
       },
       "Globe" + dot + "0:48 / 0:48" + dot + "sharp look" + dot + "the end, press any key", "the end, press any key"},
      {"never past the end", 60, [](ViewerStatus&, ViewClock&) {}, "Globe" + dot + "0:48 / 0:48" + dot + "sharp look",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerStatus status(small_show());
    ViewClock clock;
    // Must stay behind the check for negative values, as seconds() cannot convert them.
    if (c.shown_at >= 0) status.shown(seconds(c.shown_at));
    c.set(status, clock);
    // The time passed in decides only whether a notice still stands; no case sets one, so 0 ms
    // will do.
    EXPECT_EQ(status.line(clock, ms(0)), c.line);
    EXPECT_EQ(status.state(clock), c.state);
    EXPECT_EQ(status.title(clock, ms(0), false), "afterglow - " + c.line);
  }
}

// Scenes are looked up by the time of the whole show, while the clock text counts from the origin.
// A picture at 112.7 s is past 110 s and so in Spiral, and reads 112.7 - 100 = 12.7, shown as
// 0:12, of 130.5 - 100 = 30.5, shown as 0:30.
TEST(ViewerStatus, AClipCountsFromItsStartAndWithoutATimelineTellsTheRest) {
  ShowTimeline clip;
  clip.origin = seconds(100);
  clip.end = seconds(130.5);
  clip.scenes = {{SceneId::Drift, seconds(100)}, {SceneId::Spiral, seconds(110)}};
  ViewerStatus status(clip, Look::Smooth);
  status.shown(seconds(112.7));
  const ViewClock clock;
  EXPECT_EQ(status.line(clock, ms(0)), "Spiral \u00b7 0:12 / 0:30 \u00b7 smooth look");

  // Without a timeline neither scene nor length is known, so even a shown picture leaves just the
  // look.
  ViewerStatus bare;
  bare.shown(seconds(5));
  EXPECT_EQ(bare.line(clock, ms(0)), "sharp look");
}

// The time given with a notice is the first moment at which it no longer stands: at 3999 ms it is
// the title, at 4000 ms the status is back.
TEST(ViewerStatus, ANoticeStandsInPlaceOfTheStatusForItsTime) {
  ViewerStatus status(small_show());
  ViewClock clock;
  status.shown(seconds(3));
  status.notice("screenshot afterglow-1.png", ms(4000));
  EXPECT_EQ(status.notice_until(), ms(4000));
  EXPECT_EQ(status.title(clock, ms(3999), false), "afterglow - screenshot afterglow-1.png");
  EXPECT_EQ(status.title(clock, ms(3999), true), "afterglow - screenshot afterglow-1.png") << "no keys named over it";
  EXPECT_EQ(status.title(clock, ms(4000), false), "afterglow - Bolts \u00b7 0:03 / 0:48 \u00b7 sharp look");
}

TEST(ViewerStatus, TheHintNamesTheKeysWhilePlayingOnly) {
  ViewerStatus status(small_show());
  ViewClock clock;
  clock.start(ms(0), ms(0));
  const std::string plain = status.title(clock, ms(0), false);
  // The hint is added at the end of the title when the last argument asks for it and the show is
  // playing.
  EXPECT_EQ(status.title(clock, ms(0), true), plain + " - F5 pause, F6 step, F7 slower, F8 faster");
  clock.control(PlaybackKey::PauseResume, ms(0));
  EXPECT_EQ(status.title(clock, ms(0), true), status.title(clock, ms(0), false)) << "the state names the keys";
  // The second press resumes the clock, so it is the final wait alone that keeps the hint away in
  // the next check.
  clock.control(PlaybackKey::PauseResume, ms(0));
  status.set_waiting(true);
  EXPECT_EQ(status.title(clock, ms(0), true), status.title(clock, ms(0), false));
}

// The page on a touch screen names no keys, and where a tap is a key the
// final wait says so.
TEST(ViewerStatus, WordsTheStateForTheViewersInput) {
  struct Case {
    const char* what;
    // The first two go to set_input(); the third picks the state under test, the pause if true and
    // the final wait if false.
    bool keyboard, taps, paused;
    std::string state;
  };
  const std::vector<Case> cases = {
      {"keyboard, paused", true, false, true, "paused (F5 plays on, F6 steps)"},
      {"keyboard and taps, paused", true, true, true, "paused (F5 plays on, F6 steps)"},
      {"touch only, paused", false, true, true, "paused"},
      {"keyboard, the end", true, false, false, "the end, press any key"},
      {"keyboard and taps, the end", true, true, false, "the end, press or tap to leave"},
      {"touch only, the end", false, true, false, "the end, press or tap to leave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerStatus status(small_show());
    status.set_input(c.keyboard, c.taps);
    ViewClock clock;
    clock.start(ms(0), ms(0));
    if (c.paused) clock.control(PlaybackKey::PauseResume, ms(0));
    else status.set_waiting(true);
    EXPECT_EQ(status.state(clock), c.state);
    // Playing: the title's hint of the keys only with a keyboard.
    if (c.paused) clock.control(PlaybackKey::PauseResume, ms(0));
    // Whichever state the case began with, the show is plainly playing from here on, so the hint
    // depends on the keyboard alone.
    status.set_waiting(false);
    const std::string hint = " - F5 pause, F6 step, F7 slower, F8 faster";
    EXPECT_EQ(status.title(clock, ms(0), true), status.title(clock, ms(0), false) + (c.keyboard ? hint : ""));
  }
}

// Negative times read as 0:00. 754.2 s is 12 x 60 + 34.2, so 12:34. Hours appear from 3600 s on,
// and the minutes then take two digits: 3725.5 s is 3600 + 2 x 60 + 5.5, so 1:02:05.
TEST(ClockText, MinutesAndSecondsRoundedDown) {
  const struct {
    double s;
    const char* text;
  } cases[] = {{0, "0:00"}, {-3, "0:00"}, {9.99, "0:09"}, {59.999, "0:59"}, {60, "1:00"}, {754.2, "12:34"},
               {3600, "1:00:00"}, {3725.5, "1:02:05"}};
  for (const auto& c : cases) EXPECT_EQ(clock_text(c.s), c.text) << c.s;
}

// The headless pass that times a run: the scenes in order, a clip's times
// those of the whole show, and the present hold moving them.
TEST(MeasureShow, TimesTheScenesAndTheEndAsTheWholeShowReachesThem) {
  // A default Clip stands for the whole show, whose timeline is the yardstick for the clips below.
  const ShowTimeline whole = measure_show(35, Clip{});
  ASSERT_EQ(whole.scenes.size(), static_cast<std::size_t>(kSceneCount));
  EXPECT_EQ(whole.origin, 0u);
  for (int s = 0; s < kSceneCount; ++s) {
    EXPECT_EQ(whole.scenes[static_cast<std::size_t>(s)].id, static_cast<SceneId>(s));
    if (s > 0) EXPECT_GT(whole.scenes[static_cast<std::size_t>(s)].begins, whole.scenes[static_cast<std::size_t>(s) - 1].begins);
  }
  EXPECT_GT(whole.end, whole.scenes.back().begins);
  EXPECT_TRUE(whole.known());

  // Both ends of a clip are included: Globe to Drift are the scenes 2, 3 and 4 of the whole show,
  // hence the offset of 2 in the loop.
  const ShowTimeline clip = measure_show(35, Clip{SceneId::Globe, SceneId::Drift});
  ASSERT_EQ(clip.scenes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(clip.scenes[i].id, whole.scenes[i + 2].id);
    EXPECT_EQ(clip.scenes[i].begins, whole.scenes[i + 2].begins);
  }
  EXPECT_EQ(clip.origin, whole.scenes[2].begins);
  EXPECT_EQ(clip.end, whole.scenes[5].begins) << "a clip ends where the scene after it would begin";
  // No scene follows NoiseReveal, so this clip ends with the show itself.
  const ShowTimeline tail = measure_show(35, Clip{SceneId::Spiral, SceneId::NoiseReveal});
  EXPECT_EQ(tail.end, whole.end);

  EXPECT_NE(measure_show(0, Clip{}).end, whole.end) << "unpaced presents take no time of the show";
  // A scene owns its first cycle; the cycle before still belongs to its predecessor.
  EXPECT_EQ(whole.scene_at(whole.scenes[3].begins), SceneId::CardFlip);
  EXPECT_EQ(whole.scene_at(whole.scenes[3].begins - 1), SceneId::Globe);
}

}  // namespace
}  // namespace ag
