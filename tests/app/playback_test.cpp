// The viewer's clock on a fake real time: when each picture may go up under
// pause, step and speed.
#include "app/playback.h"
#include "app/status.h"

#include <gtest/gtest.h>

namespace ag {
namespace {

using std::chrono::milliseconds;
constexpr Nanos ms(long long n) { return milliseconds(n); }

TEST(ViewClock, PlaysAtItsSpeedCountingFromWhereItStarts) {
  for (double speed : {1.0, 2.0, 0.25}) {
    ViewClock c(speed);
    c.start(ms(5000), ms(700));  // a clip: the first picture at 700 ms of the show
    EXPECT_EQ(c.due(ms(700)), ms(5000));
    EXPECT_EQ(c.due(ms(1700)), ms(5000) + Nanos(static_cast<long long>(1e9 / speed))) << speed;
    EXPECT_FALSE(c.ready(ms(1700), c.due(ms(1700)) - Nanos(1)));
    EXPECT_TRUE(c.ready(ms(1700), c.due(ms(1700))));
  }
}

TEST(ViewClock, APauseHoldsEveryPictureAndItsLengthIsNotTheShows) {
  ViewClock c;
  c.start(ms(0), ms(0));
  EXPECT_TRUE(c.control(PlaybackKey::PauseResume, ms(100)));
  EXPECT_TRUE(c.paused());
  EXPECT_FALSE(c.ready(ms(150), ms(10'000))) << "held however late";
  EXPECT_EQ(c.wake(ms(150), ms(10'000)), ms(10'000) + ViewClock::kLongestNap);
  c.control(PlaybackKey::PauseResume, ms(3100));
  // Paused 3 s at 100 ms: the picture of 150 ms is due 50 ms after playing on.
  EXPECT_EQ(c.due(ms(150)), ms(3150));
  EXPECT_FALSE(c.ready(ms(150), ms(3149)));
  EXPECT_TRUE(c.ready(ms(150), ms(3150)));
}

TEST(ViewClock, EachStepLetsOnePictureThroughAtOnceAndStaysPaused) {
  ViewClock c;
  c.start(ms(0), ms(0));
  c.control(PlaybackKey::Step, ms(100));  // a step while playing pauses
  ASSERT_TRUE(c.paused());
  EXPECT_FALSE(c.ready(ms(120), ms(500)));
  c.control(PlaybackKey::Step, ms(600));
  EXPECT_TRUE(c.ready(ms(120), ms(600))) << "the next picture goes up at once";
  EXPECT_FALSE(c.ready(ms(140), ms(5000))) << "one picture per step";
  c.control(PlaybackKey::Step, ms(5000));
  c.control(PlaybackKey::Step, ms(5001));  // two steps before a picture: still one
  EXPECT_TRUE(c.ready(ms(140), ms(5002)));
  EXPECT_FALSE(c.ready(ms(160), ms(5003)));
  // Playing on counts from the last step's picture.
  c.control(PlaybackKey::PauseResume, ms(9000));
  EXPECT_EQ(c.due(ms(160)), ms(9000) + ms(20));
}

TEST(ViewClock, ChangingTheSpeedKeepsThePictureOnScreenWhereItIs) {
  ViewClock c;
  c.start(ms(0), ms(0));
  // At real 1000 ms the clock stands at 1000 ms of the show; from there at
  // double speed the picture of 2000 ms is 500 ms away.
  EXPECT_TRUE(c.control(PlaybackKey::Faster, ms(1000)));
  EXPECT_EQ(c.speed(), 2.0);
  EXPECT_EQ(c.due(ms(2000)), ms(1500));
  c.control(PlaybackKey::Slower, ms(1500));
  c.control(PlaybackKey::Slower, ms(1500));
  EXPECT_EQ(c.speed(), 0.5);
  EXPECT_EQ(c.due(ms(2100)), ms(1700));
  // While paused too: playing on keeps the new rate from the paused spot.
  c.control(PlaybackKey::PauseResume, ms(1600));
  c.control(PlaybackKey::Faster, ms(4000));
  c.control(PlaybackKey::PauseResume, ms(6000));
  EXPECT_EQ(c.due(ms(2100)), ms(6000) + ms(50));
}

TEST(ViewClock, TheSpeedStaysWithinAQuarterAndFourTimes) {
  ViewClock c(4.0);
  c.start(ms(0), ms(0));
  EXPECT_FALSE(c.control(PlaybackKey::Faster, ms(1)));
  EXPECT_EQ(c.speed(), 4.0);
  for (int i = 0; i < 6; ++i) c.control(PlaybackKey::Slower, ms(2));
  EXPECT_EQ(c.speed(), 0.25);
  ViewClock odd(1.5);
  odd.start(ms(0), ms(0));
  odd.control(PlaybackKey::Faster, ms(0));
  EXPECT_EQ(odd.speed(), 3.0);
  odd.control(PlaybackKey::Faster, ms(0));
  EXPECT_EQ(odd.speed(), 4.0) << "clamped, not refused";
}

TEST(ViewClock, EscPlaysOnSoThatTheShowSeesIt) {
  ViewClock c;
  c.start(ms(0), ms(0));
  c.control(PlaybackKey::PauseResume, ms(10));
  c.escape(ms(2010));
  EXPECT_FALSE(c.paused());
  EXPECT_EQ(c.due(ms(30)), ms(2030));
}

TEST(PlaybackTitle, NamesTheKeysAtFirstThenTellsTheState) {
  ViewClock c;
  const ViewerStatus s;
  EXPECT_EQ(s.title(c, ms(0), false), "afterglow - sharp look");
  EXPECT_EQ(s.title(c, ms(0), true), "afterglow - sharp look - F5 pause, F6 step, F7 slower, F8 faster");
  c.control(PlaybackKey::Faster, ms(0));
  EXPECT_EQ(s.title(c, ms(0), false), "afterglow - sharp look \u00b7 2x speed");
  c.control(PlaybackKey::PauseResume, ms(0));
  EXPECT_EQ(s.title(c, ms(0), true), "afterglow - sharp look \u00b7 paused, 2x speed (F5 plays on, F6 steps)");
  c.control(PlaybackKey::Slower, ms(0));
  c.control(PlaybackKey::Slower, ms(0));
  EXPECT_EQ(s.title(c, ms(0), false), "afterglow - sharp look \u00b7 paused, 0.5x speed (F5 plays on, F6 steps)");
}

}  // namespace
}  // namespace ag
