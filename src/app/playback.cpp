/*
 * Maps virtual time to real time from one anchor pair, real0_ and virt0_, and a speed. due() and
 * position() convert in opposite directions; stepping, resuming and changing speed move the anchor
 * so that time counts on from where it stood. start() has to set the anchor before the results
 * mean anything.
 */
#include "app/playback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ag {

void ViewClock::start(Nanos now, Nanos at) {
  real0_ = now;
  virt0_ = at;
  started_ = true;
  if (paused_) paused_at_ = now;  // paused before anything was shown
}

Nanos ViewClock::scaled(Nanos virtual_span) const {
  if (speed_ == 1.0) return virtual_span;
  return Nanos{static_cast<Nanos::rep>(std::llround(static_cast<double>(virtual_span.count()) / speed_))};
}

// With virt0_ at 1 s and speed 2, a picture of 3 s is due 1 s after real0_.
Nanos ViewClock::due(Nanos at) const { return real0_ + scaled(at - virt0_); }

Nanos ViewClock::position(Nanos now) const {
  const Nanos real = (paused_ ? paused_at_ : now) - real0_;
  return virt0_ + Nanos{static_cast<Nanos::rep>(std::llround(static_cast<double>(real.count()) * speed_))};
}

bool ViewClock::ready(Nanos at, Nanos now) {
  if (!paused_) return now >= due(at);
  if (!step_) return false;
  // The step is used up here, so a second call while still paused returns false until another step
  // is asked for.
  step_ = false;
  real0_ = now;
  virt0_ = at;
  paused_at_ = now;
  return true;
}

Nanos ViewClock::wake(Nanos at, Nanos now) const {
  if (paused_) return now + kLongestNap;
  return std::min(due(at), now + kLongestNap);
}

void ViewClock::pause(Nanos now) {
  paused_ = true;
  step_ = false;
  paused_at_ = now;
}

void ViewClock::resume(Nanos now) {
  // The time spent paused is not the show's.
  shift(now - paused_at_);
  paused_ = false;
  step_ = false;
}

bool ViewClock::set_speed(double speed, Nanos now) {
  speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
  if (speed == speed_) return false;
  // Count on from where the clock stands, at the new rate.
  const Nanos at = position(now);
  // While paused the anchor must be paused_at_: resume() later shifts it by now - paused_at_,
  // which brings it exactly to the moment of resuming.
  real0_ = paused_ ? paused_at_ : now;
  virt0_ = at;
  speed_ = speed;
  return true;
}

bool ViewClock::control(PlaybackKey key, Nanos now) {
  switch (key) {
    case PlaybackKey::PauseResume:
      paused_ ? resume(now) : pause(now);
      return true;
    case PlaybackKey::Step:
      // A step while playing pauses first; each further step shows the
      // next picture.
      if (!paused_) {
        pause(now);
      } else {
        step_ = true;
      }
      return true;
    // At kMinSpeed the halved speed is clamped back to the same value, so this returns false.
    case PlaybackKey::Slower: return set_speed(speed_ / 2, now);
    case PlaybackKey::Faster: return set_speed(speed_ * 2, now);
  }
  return false;
}

std::string playback_status(const ViewClock& clock, bool keys) {
  std::string s;
  if (clock.paused()) s = "paused";
  if (clock.speed() != 1.0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%gx speed", clock.speed());
    s += (s.empty() ? "" : ", ") + std::string(buf);
  }
  if (clock.paused() && keys) s += " (F5 plays on, F6 steps)";
  return s;
}

std::string playback_hint() { return "F5 pause, F6 step, F7 slower, F8 faster"; }

}  // namespace ag
