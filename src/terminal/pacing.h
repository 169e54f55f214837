#pragma once
// Pacing of the terminal frontend: when a picture of the show goes to the
// terminal. Each picture is due when real time since the start reaches the
// virtual time at which it appeared. A picture whose time is already well
// past is skipped, unless nothing was drawn for a while: a terminal that
// cannot take every frame (a slow link, a large window) shows fewer frames
// of a show that keeps its pace. Behind by more than a stall (the program
// was stopped, the output blocked for long) the clock starts again from
// there rather than racing to catch up. The viewer's pause, step and speed
// are those of the shared view clock (app/playback.h). No clock of its own:
// the host passes the times in, so tests can drive it.
#include <chrono>
#include <optional>

#include "app/playback.h"

namespace ag {

class TerminalPacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = Clock::duration;
  using Time = Clock::time_point;

  // A picture later than this is skipped (a frame at 35 a second is 29 ms)...
  static constexpr std::chrono::milliseconds kLate{50};
  // ... unless nothing was drawn for this long.
  static constexpr std::chrono::milliseconds kMaxGap{100};
  // Later than this is a stall.
  static constexpr std::chrono::milliseconds kStall{1000};

  explicit TerminalPacer(double speed = 1.0) : clock_(speed) {}

  bool started() const { return clock_.started(); }
  // Virtual time `at` is real time `now`.
  void start(Time now, Duration at) { clock_.start(ns(now.time_since_epoch()), ns(at)); }
  // Real time at which virtual time `at` is due.
  Time due(Duration at) const { return Time(std::chrono::duration_cast<Duration>(clock_.due(ns(at)))); }
  // Time passed that the show did not see (the program was stopped).
  void shift(Duration d) { clock_.shift(ns(d)); }
  // May the picture of virtual time `at` go up at `now` (not while paused,
  // but for a step)? If not, look again at wake().
  bool ready(Duration at, Time now) { return clock_.ready(ns(at), ns(now.time_since_epoch())); }
  Time wake(Duration at, Time now) const {
    return Time(std::chrono::duration_cast<Duration>(clock_.wake(ns(at), ns(now.time_since_epoch()))));
  }
  // The viewer's keys at `now` (true: the state changed), and Esc.
  bool control(PlaybackKey key, Time now) { return clock_.control(key, ns(now.time_since_epoch())); }
  void escape(Time now) { clock_.escape(ns(now.time_since_epoch())); }
  const ViewClock& view() const { return clock_; }

  // The wait for the picture of virtual time `at` ended at `now`;
  // `superseded_at` is the virtual time of the change that replaced it,
  // if one has. With `always`, the picture is drawn whatever the time.
  // True: draw it (and the host calls drawn()).
  bool should_draw(Duration at, std::optional<Duration> superseded_at, Time now, bool always) {
    Duration lag = now - due(at);
    if (lag > kStall) {
      shift(lag);
      lag = Duration::zero();
    }
    const bool late = lag > kLate || (superseded_at && now >= due(*superseded_at));
    return always || !late || !drawn_once_ || now - last_draw_ >= kMaxGap;
  }
  void drawn(Time now) {
    last_draw_ = now;
    drawn_once_ = true;
  }

 private:
  static Nanos ns(Duration d) { return std::chrono::duration_cast<Nanos>(d); }

  ViewClock clock_;
  Time last_draw_{};
  bool drawn_once_ = false;
};

}  // namespace ag
