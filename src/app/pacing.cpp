#include "app/pacing.h"

namespace ag {

void Presenter::changed(const Display& d) {
  // The clock starts at the first picture: time 0 for the whole show, a
  // later one for a clip.
  if (!clock_.started()) clock_.start(hooks_.now(), cycles_to_real(d.cycles()));
  if (has_pending_ && pending_.refresh() != d.refresh()) show_pending();
  pending_ = d;
  has_pending_ = true;
}

void Presenter::jump(const Display& d) {
  clock_.start(hooks_.now(), cycles_to_real(d.cycles()));
  immediate_ = true;
  pending_ = d;
  has_pending_ = true;
}

void Presenter::at_poll() {
  if (!has_pending_) return;
  // Same virtual refresh as the picture on screen: only unpaced presents
  // get here. Show again only once a real refresh has passed.
  if (any_shown_ && pending_.refresh() == shown_refresh_ && hooks_.now() - shown_at_ < kRefreshTime) return;
  show_pending();
}

void Presenter::flush() {
  if (has_pending_) show_pending();
}

void Presenter::show_pending() {
  const u64 cycles = pending_.cycles();
  const Nanos at = cycles_to_real(cycles);
  // Paused, the picture waits (the hook returns early on a control key).
  Nanos now = hooks_.now();
  if (immediate_) {
    immediate_ = false;
  } else {
    while (!clock_.ready(at, now)) {
      if (cancelled_ && cancelled_()) {
        has_pending_ = false;
        return;
      }
      hooks_.wait_until(clock_.paused() ? now + ViewClock::kLongestNap : clock_.due(at));
      now = hooks_.now();
    }
    if (cancelled_ && cancelled_()) {
      has_pending_ = false;
      return;
    }
    clock_.settle(cycles, now);
  }
  has_pending_ = false;
  hooks_.show(pending_);
  any_shown_ = true;
  shown_refresh_ = cycles / Display::kCyclesPerRefresh;
  shown_cycles_ = cycles;
  shown_at_ = now;
  ++shows_;
}

}  // namespace ag
