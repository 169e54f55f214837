#pragma once
// The recording's timeline: one picture per virtual refresh of the display.
//
// The rule: the frame of refresh k shows the picture as it stands after every
// change made at a virtual time t <= k * C (C = Display::kCyclesPerRefresh),
// that is at or before the moment refresh k begins. So
// - a change made exactly at the start of a refresh (the palette morph and
//   the stretch step right after a retrace, a held present) is seen in that
//   refresh's frame;
// - a change made part-way through refresh k is first seen in frame k + 1;
// - of several changes made at one instant only their end result is seen
//   (a 256-entry palette upload is one change of the picture, not 256).
// A show that ends at virtual time T (the switch back to text mode, which is
// not part of the picture) has ceil(T / C) frames, every refresh that began
// before its end, so the video lasts as long as the show within one frame;
// but at least one frame more than the refresh in which the last picture
// was first seen, so that an unpaced show's final picture, made at the
// instant the show ends, is still seen for one refresh.
//
// The timeline hands out runs of identical frames, so a long still stretch
// costs one picture and a count.
#include <functional>

#include "display/display.h"

namespace ag {

// Bits of what changed, by DisplayObserver::Change.
inline constexpr unsigned change_bit(DisplayObserver::Change c) { return 1u << static_cast<unsigned>(c); }

struct FrameRun {
  const Display& picture;  // the display state the frames show
  u64 first;               // index of the first frame in the recording
  u64 count;               // frames in a row that show it (>= 1)
  unsigned changes;        // change_bit()s made since the previous run
};

class RefreshTimeline {
 public:
  using Sink = std::function<void(const FrameRun&)>;

  explicit RefreshTimeline(Sink sink) : sink_(std::move(sink)) {}

  // A clip: the recording begins with the frame of the refresh that begins
  // at or after d.cycles(), showing `d` until it changes; frames count
  // from there.
  void start_at(const Display& d);
  // `d` has just changed in the way `c` says, at d.cycles().
  void changed(const Display& d, DisplayObserver::Change c);
  // The show is over at d.cycles(): hands out the frames still due.
  void finish(const Display& d);

  // Frames handed out so far.
  u64 frames() const { return next_ - origin_; }
  // The refresh of the first frame (0 for the whole show).
  u64 origin() const { return origin_; }

 private:
  // Hands out frames first.. up to (not including) `end`, showing picture_.
  void emit_until(u64 end);

  Sink sink_;
  Display picture_;  // the picture after the latest change
  u64 origin_ = 0;   // the refresh of the recording's first frame
  u64 next_ = 0;     // the first frame (refresh) not handed out yet
  u64 last_seen_ = 0;  // the first frame that shows the latest picture
  unsigned changes_ = 0;
};

}  // namespace ag
