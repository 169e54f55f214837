#pragma once
// Pacing of the window and the browser page: when each change of the shown
// picture goes to the screen in real time. The show runs on the display's
// virtual clock (70.086 refreshes a second); the frontend holds every picture
// back until real time since the start has caught up with the virtual time
// at which it changed.
//
// Changes that fall within one virtual refresh are shown once, as the last
// of them left the picture (a palette upload of 256 entries is one show, not
// 256). Because the display only holds its present state, a copy of it is
// kept for the picture waiting to be shown. Nothing here touches SDL or the
// browser, so the timing can be driven by a fake clock in tests.
#include <chrono>
#include <functional>

#include "app/playback.h"
#include "display/display.h"

namespace ag {

// Real time of one virtual refresh.
inline constexpr Nanos kRefreshTime{Display::kCyclesPerRefresh * 1'000'000'000ull / Display::kDotClock};

// Real time taken by `cycles` of the virtual dot clock.
constexpr Nanos cycles_to_real(u64 cycles) {
  // Split to keep the product within 64 bits for any show length.
  const u64 whole = cycles / Display::kDotClock;
  const u64 rest = cycles % Display::kDotClock;
  return Nanos{static_cast<Nanos::rep>(whole * 1'000'000'000ull + rest * 1'000'000'000ull / Display::kDotClock)};
}

// Maps virtual time to real time, with the viewer's pause, step and speed
// (app/playback.h). When the show falls behind by more than `kSlack` (a
// slow frame, a long vsync stall, or unpaced presents that take no virtual
// time at all), the clock moves forward: later waits then keep their full
// length instead of rushing to catch up. Smaller delays, such as a sleep
// that overshoots, are caught up by the next wait, so the long-run timing
// stays exact.
class PaceClock : public ViewClock {
 public:
  static constexpr Nanos kSlack = 4 * kRefreshTime;
  using ViewClock::ViewClock;

  Nanos due_cycles(u64 cycles) const { return due(cycles_to_real(cycles)); }
  // `now` is when the wait for `cycles` ended.
  void settle(u64 cycles, Nanos now) {
    const Nanos late = now - due_cycles(cycles);
    if (late > kSlack) shift(late);
  }
};

// Decides when the display's changes are shown. The host reports changes
// and polls; the hooks do the waiting (while handling window events) and the
// showing.
class Presenter {
 public:
  struct Hooks {
    std::function<Nanos()> now;
    std::function<void(Nanos)> wait_until;
    std::function<void(const Display&)> show;
  };

  explicit Presenter(Hooks hooks, double speed = 1.0) : hooks_(std::move(hooks)), clock_(speed) {}

  // The shown picture changed; `d` is the display just after the change. A
  // picture still waiting from an earlier refresh is shown first, at its
  // due time.
  void changed(const Display& d);
  // Before an Esc poll: the waiting picture goes to the screen at its due
  // time. Unpaced runs make many changes in one virtual refresh; those are
  // shown at most once per real refresh, the latest winning.
  void at_poll();
  // The show is about to wait for a key or end: show what is waiting now.
  void flush();
  // Forget the waiting picture (the window is about to close).
  void discard() { has_pending_ = false; }
  // The show went to another moment (a seek, a loop): `d` is its picture,
  // shown at once even while paused, and the clock counts on from it.
  void jump(const Display& d);
  // While this says so (a seek is on its way), waiting pictures are let go
  // unshown and no wait lasts.
  void set_cancel(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

  bool pending() const { return has_pending_; }
  // The virtual time of the last picture shown.
  u64 shown_cycles() const { return shown_cycles_; }
  unsigned shows() const { return shows_; }
  // Pause, step and speed.
  PaceClock& clock() { return clock_; }

 private:
  void show_pending();

  Hooks hooks_;
  std::function<bool()> cancelled_;
  PaceClock clock_;
  bool immediate_ = false;  // the next picture goes up at once
  Display pending_;  // storage reused from change to change
  bool has_pending_ = false;
  bool any_shown_ = false;
  u64 shown_refresh_ = 0;
  u64 shown_cycles_ = 0;
  Nanos shown_at_{0};
  unsigned shows_ = 0;
};

}  // namespace ag
