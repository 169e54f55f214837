#pragma once
// What the viewer is told of the show, whichever frontend tells it: the
// scene on screen, how far the show is, the look, pause and speed, an Esc
// on its way to the show, the final wait for a key, and now and then a
// short notice (where a screenshot went). The window puts it in its title,
// the terminal in its status line and title, the page in its title and
// status box; none of them words it itself, so they always agree.
#include <optional>
#include <string>
#include <vector>

#include "app/playback.h"
#include "driver/host.h"
#include "picture/look.h"

namespace ag {

// When each scene of a run begins and when its final key wait comes, in
// virtual time. The show is deterministic, so a headless pass of the same
// clip at the same --fps (the present hold moves virtual time; the speed
// does not) gives exactly the times the paced run will reach.
struct ShowTimeline {
  struct Scene {
    SceneId id;
    u64 begins;  // display cycles
  };
  u64 origin = 0;  // where the clip starts (0 for the whole show)
  u64 end = 0;     // the final key wait, without Esc
  std::vector<Scene> scenes;

  bool known() const { return end > origin && !scenes.empty(); }
  // The scene that drew the picture of virtual time `cycles`.
  std::optional<SceneId> scene_at(u64 cycles) const;
};

// Plays the clip headless, unseen and without keys, to time it (a few
// tens of milliseconds for the whole show).
ShowTimeline measure_show(unsigned fps, Clip clip);

// The scene's name as the viewer reads it ("NoiseReveal").
std::string_view scene_title(SceneId s);
// Seconds as m:ss (h:mm:ss past an hour), rounded down.
std::string clock_text(double seconds);
// Where the picture of virtual time `cycles` stands in the show, as the
// status and the page's seek bar (also for where a drag would land) tell
// it: "Globe · 0:14 / 0:48"; empty without a timeline.
std::string moment_text(const ShowTimeline& timeline, u64 cycles);

// How long a notice (a saved screenshot) stands in place of the status.
inline constexpr std::chrono::seconds kNoticeTime{4};

class ViewerStatus {
 public:
  explicit ViewerStatus(ShowTimeline timeline = {}, Look look = Look::Sharp)
      : timeline_(std::move(timeline)), look_(look) {}

  // The picture of virtual time `cycles` went up.
  void shown(u64 cycles) { shown_ = cycles; }
  void set_look(Look look) { look_ = look; }
  // An Esc press waits for the show's next poll, which will end the show.
  void set_escape_pending(bool pending) { escape_pending_ = pending; }
  // The show is over and waits for its key.
  void set_waiting(bool waiting) { waiting_ = waiting; }
  // How the viewer gives input: without a keyboard no keys are named (the
  // page on a touch screen has buttons for them); where a tap counts as a
  // key (the page), the final wait says so.
  void set_input(bool keyboard, bool taps) {
    keyboard_ = keyboard;
    taps_ = taps;
  }
  // `text` stands in place of the status until `until`.
  void notice(std::string text, Nanos until) {
    notice_ = std::move(text);
    notice_until_ = until;
  }
  // When a notice given now ends, or 0 without one.
  Nanos notice_until() const { return notice_.empty() ? Nanos{0} : notice_until_; }

  // Scene, time and total, look and state, or the notice:
  // "Globe · 0:14 / 0:48 · sharp look · paused (F5 plays on, F6 steps)".
  std::string line(const ViewClock& clock, Nanos now) const;
  // The state of playback alone, empty while the show plays at its own
  // pace: pause and speed, an Esc on its way, the wait for a key.
  std::string state(const ViewClock& clock) const;
  // "afterglow - " and the line; with `hint` the keys after it, unless the
  // state names its own (paused), there is no playing left or a notice
  // takes the place.
  std::string title(const ViewClock& clock, Nanos now, bool hint) const;

 private:
  ShowTimeline timeline_;
  Look look_;
  std::optional<u64> shown_;
  bool escape_pending_ = false;
  bool waiting_ = false;
  bool keyboard_ = true;
  bool taps_ = false;
  std::string notice_;
  Nanos notice_until_{0};
};

}  // namespace ag
