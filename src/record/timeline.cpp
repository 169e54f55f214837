#include "record/timeline.h"

#include <algorithm>

namespace ag {

void RefreshTimeline::emit_until(u64 end) {
  if (end <= next_) return;
  sink_(FrameRun{picture_, next_ - origin_, end - next_, changes_});
  next_ = end;
  changes_ = 0;
}

void RefreshTimeline::start_at(const Display& d) {
  constexpr u64 C = Display::kCyclesPerRefresh;
  origin_ = next_ = last_seen_ = (d.cycles() + C - 1) / C;
  picture_ = d;
  picture_.set_observer(nullptr);
  changes_ = 0;
}

void RefreshTimeline::changed(const Display& d, DisplayObserver::Change c) {
  // Frames whose refresh began before this change are complete now: they
  // show the picture as it was before it (k * C < t, so k < ceil(t / C)).
  constexpr u64 C = Display::kCyclesPerRefresh;
  const u64 first_showing = (d.cycles() + C - 1) / C;
  emit_until(first_showing);
  if (c == DisplayObserver::Change::TextMode) return;
  last_seen_ = first_showing;
  picture_ = d;
  picture_.set_observer(nullptr);
  changes_ |= change_bit(c);
}

void RefreshTimeline::finish(const Display& d) {
  constexpr u64 C = Display::kCyclesPerRefresh;
  emit_until(std::max((d.cycles() + C - 1) / C, last_seen_ + 1));
}

}  // namespace ag
