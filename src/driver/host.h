#pragma once
// The one interface through which a frontend (headless, window, recorder,
// terminal) meets the show. The show calls it; it never calls into a
// frontend any other way.
#include <string>
#include <string_view>

#include "display/display.h"

namespace ag {

enum class SceneId { Bolts, Terrain, Globe, CardFlip, Drift, Spiral, NoiseReveal };
inline constexpr int kSceneCount = 7;
std::string_view scene_name(SceneId s);

// The part of the show that is seen: the scenes from `first` to `last`.
// The scenes before `first` still run, unseen and unpaced, so that the
// clip's state is exactly that of the whole show; after `last` the show
// ends as after its last scene.
struct Clip {
  SceneId first = SceneId::Bolts;
  SceneId last = SceneId::NoiseReveal;
  bool whole() const { return first == SceneId::Bolts && last == SceneId::NoiseReveal; }
};

class Host {
 public:
  virtual ~Host() = default;
  // The shown picture changed; display.cycles() is the virtual time at which
  // it changed. A paced frontend waits until real time catches up.
  virtual void shown(const Display&, DisplayObserver::Change) {}
  // Before Esc poll number `poll` (1-based over the whole show): deliver key
  // events through display.key_event().
  virtual void before_poll(Display&, unsigned /*poll*/) {}
  // wait_key found the queue empty: deliver a key press or return without one.
  virtual void wait_for_key(Display&) {}
  // A scene's set-up begins (for progress reports). Not called for the
  // scenes a clip plays unseen.
  virtual void scene_begins(SceneId) {}
  // A clip that starts after the show's start: nothing was shown before
  // this, and `d` holds the picture on screen now, at d.cycles(), after
  // `presents` presents of the whole show. Not called for the whole show.
  virtual void shown_from(const Display& /*d*/, unsigned /*presents*/) {}
  // The show is over and the display is back in text mode.
  virtual void show_ended(const Display&) {}
};

// Thrown from a Host callback to stop the show at once (window closed,
// Ctrl-C, SIGTERM). Carries the process exit code.
struct Interrupted {
  int exit_code;
};

// Thrown from a Host callback when the frontend cannot go on (a write failed,
// the display went away). The program prints the message and exits 1.
struct HostFailure {
  std::string message;
};

}  // namespace ag
