#pragma once
// How a paced frontend (the window, the terminal, the browser page) maps the
// show's virtual time to real time, with the viewer's controls: pause,
// single step and speed. They change only when a picture goes up, never what
// the show draws: the show simply waits longer (or less) inside the host.
//
// Due times are real times on the frontend's steady clock. While paused the
// picture waiting to go up is held; a step lets exactly one through and
// counts on from it. Changing the speed keeps the picture on screen where
// it is and scales every later interval.
#include <chrono>
#include <string>

namespace ag {

using Nanos = std::chrono::nanoseconds;

// The viewer's keys, never seen by the show: Pause or F5, F6, F7, F8.
enum class PlaybackKey { PauseResume, Step, Slower, Faster };

// Where a viewer asks to go (Page Down, Page Up, Left, Right, Home; the
// page's seek bar): app/player.h goes there.
enum class SeekKind { NextScene, PreviousScene, Back, Forward, Start, Time };
struct SeekRequest {
  SeekKind kind;
  double seconds = 0;  // Time: show time
};
inline constexpr double kSeekStep = 5.0;         // seconds, for Back and Forward
inline constexpr double kRestartSceneAfter = 2.0;  // PreviousScene restarts the scene after this long in it


class ViewClock {
 public:
  static constexpr double kMinSpeed = 0.25, kMaxSpeed = 4.0;
  // Longest sleep while paused or waiting, so that a control key, a signal
  // or a closed window is answered at once.
  static constexpr Nanos kLongestNap = std::chrono::milliseconds(50);

  explicit ViewClock(double speed = 1.0) : speed_(speed) {}

  bool started() const { return started_; }
  // Virtual time `at` is real time `now`.
  void start(Nanos now, Nanos at);
  // Real time at which virtual time `at` is due, were the show playing.
  Nanos due(Nanos at) const;
  // Real time that the show is not to see (the program was stopped, fell
  // far behind): everything later is due that much later.
  void shift(Nanos d) { real0_ += d; }

  // May the picture of virtual time `at` go up at `now`? While paused only
  // when a step was asked for (it is taken, and the clock counts on from
  // `at` at `now`); otherwise once it is due.
  bool ready(Nanos at, Nanos now);
  // When to look again if ready() said no.
  Nanos wake(Nanos at, Nanos now) const;

  // A control key at `now`; true when the state changed.
  bool control(PlaybackKey key, Nanos now);
  // The show's own Esc while paused: play on, so that the show's next poll
  // sees it and ends.
  void escape(Nanos now) {
    if (paused_) resume(now);
  }

  bool paused() const { return paused_; }
  double speed() const { return speed_; }

 private:
  void pause(Nanos now);
  void resume(Nanos now);
  bool set_speed(double speed, Nanos now);
  // The virtual time the clock stands at, at real time `now`.
  Nanos position(Nanos now) const;
  Nanos scaled(Nanos virtual_span) const;

  Nanos real0_{0}, virt0_{0};  // virtual time virt0_ is due at real time real0_
  double speed_;
  bool started_ = false;
  bool paused_ = false;
  bool step_ = false;
  Nanos paused_at_{0};
};

// Pause and speed as the viewer is told them (app/status.h puts them in
// the titles and status lines): empty while playing at normal speed; with
// `keys` the keys that play on and step while paused.
std::string playback_status(const ViewClock& clock, bool keys = true);
// The keys, for a hint when the program starts.
std::string playback_hint();
// How long a frontend names the keys after it starts.
inline constexpr std::chrono::seconds kPlaybackHintTime{5};

}  // namespace ag
