#pragma once
// The one interface through which a frontend (headless, window, recorder,
// terminal) meets the show. The show calls it; it never calls into a
// frontend any other way.
#include <optional>
#include <string>
#include <string_view>

#include "display/display.h"

namespace ag {

enum class SceneId { Bolts, Terrain, Globe, CardFlip, Drift, Spiral, NoiseReveal };
inline constexpr int kSceneCount = 7;
std::string_view scene_name(SceneId s);

// A moment of the show: the first scene begin or visible change that comes
// in scene `scene` or later, at virtual time `cycles` or later, after at
// least `presents` presents. Virtual time alone would not do: unpaced, whole
// scenes pass at one time.
struct Mark {
  int scene = 0;
  u64 cycles = 0;
  unsigned presents = 0;
  friend bool operator==(const Mark&, const Mark&) = default;
};

// Whether the show, standing at `at`, has reached moment `m`: scene, time
// and presents only ever grow, so a moment is reached once all three are.
inline bool reaches(const Mark& at, const Mark& m) {
  return at.scene >= m.scene && at.cycles >= m.cycles && at.presents >= m.presents;
}

// The part of the show that is seen: the scenes from `first` to `last`,
// within them from the moment `from` and up to (not including) `until`.
// What comes before still runs, unseen and unpaced, so that the clip's
// state is exactly that of the whole show; at its end the show ends as
// after its last scene.
struct Clip {
  Clip() = default;
  Clip(SceneId first_scene, SceneId last_scene) : first(first_scene), last(last_scene) {}
  SceneId first = SceneId::Bolts;
  SceneId last = SceneId::NoiseReveal;
  std::optional<Mark> from;
  std::optional<Mark> until;
  bool whole() const { return first == SceneId::Bolts && last == SceneId::NoiseReveal && !from && !until; }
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
  // A clip that starts after the show's start (or a run that resumes at a
  // later moment): nothing was shown before this, and `d` holds the picture
  // on screen now, at d.cycles(), after `presents` presents of the whole
  // show. Not called for the whole show.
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
