#pragma once
// Playing a session: the show from its start (or a later moment) to its
// end, with seeks and loops in between. The show itself only plays
// forwards; since it is deterministic, any moment can be had again by
// playing from the start of its scene, unseen, from a copy of the machine
// as that scene began (a headless pass takes those copies), which costs at
// most one scene's work.
//
// What the viewer did stays consistent with what the show saw: a seek keeps
// the key events the show saw before the new moment and drops the later
// ones, and the trace drops the lines of the part that is played again, so
// the trace and the saved keys are those of the session as it finally
// played, and replaying the saved keys gives the same show.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/keys.h"
#include "app/status.h"
#include "app/time_spec.h"
#include "driver/show.h"

namespace ag {

// The show as a headless pass without keys saw it: the machine at each
// scene's start and every moment at which the picture changed.
struct ShowMap {
  struct Moment {
    Mark at;
    bool scene_begin = false;
  };
  unsigned fps = 35;
  Clip clip;                        // the scenes mapped (no moments)
  std::vector<SceneStart> starts;   // in order, the scenes begun
  std::vector<Moment> moments;      // scene begins and visible changes, in order
  u64 end = 0;                      // the final key wait
  // The trace, when asked for: each line with twice the index of the
  // moment it belongs to (a present's own), or one less for a line that
  // comes after the moment before it (a scene's end).
  std::vector<std::pair<std::size_t, std::string>> lines;

  // The first moment that reaches `m`, or none (past the end).
  std::optional<std::size_t> position(const Mark& m) const;
  // The latest scene start at or before moment `m`.
  const SceneStart* start_for(const Mark& m) const;
  // The virtual time at which scene `s` begins, if it is mapped.
  std::optional<u64> begins(SceneId s) const;
  // The last visible change, and the index of the last one before moment
  // number `limit`.
  Mark last() const;
  std::optional<std::size_t> last_change_before(std::size_t limit) const;
  // Where the viewer lands going to scene `s`: its first present when that
  // comes at once (a palette set just before it is no picture to stop on),
  // its start when the scene begins with changes that take time (the
  // palette morph, the screen stretch).
  Mark entry(SceneId s) const;
  // A TimeSpec as a moment of this show; none (with `error`) past its end.
  std::optional<Mark> resolve(const TimeSpec& t, const char* option, std::string& error) const;
  // When each scene of the clip begins and ends, for the viewer's status.
  ShowTimeline timeline(const Clip& clip) const;
};

// Seconds from a scene's start to its first present within which a seek
// to the scene lands on that present.
inline constexpr double kSceneEntryWithin = 0.25;

// A headless pass of the clip's scenes (its moments are ignored), with the
// trace when `trace`.
ShowMap map_show(unsigned fps, Clip clip, bool trace = false);

// The trace and key events of a session, kept until they are final: the
// lines of the run being played may still be dropped by a seek.
class SessionRecord {
 public:
  using Writer = std::function<void(std::string_view line)>;
  explicit SessionRecord(Writer writer = {}, bool keys = false) : writer_(std::move(writer)), keys_on_(keys) {}

  bool tracing() const { return static_cast<bool>(writer_); }
  void line(std::string_view text) { lines_.emplace_back(text); }
  std::size_t lines() const { return lines_.size(); }
  void drop_lines_from(std::size_t n) {
    if (n < lines_.size()) lines_.resize(n);
  }
  // Writes the lines so far; they are final.
  void flush();

  bool saving_keys() const { return keys_on_; }
  void key(unsigned poll, u8 code) { keys_.push_back({poll, code}); }
  const std::vector<KeyEvent>& keys() const { return keys_; }
  // Takes out the events after `poll` and gives them back, in order.
  std::vector<KeyEvent> take_keys_after(unsigned poll);

 private:
  Writer writer_;
  bool keys_on_;
  std::vector<std::string> lines_;
  std::vector<KeyEvent> keys_;
};

class Player;

// A frontend host that lets the viewer seek: told the player it plays for.
class SeekingHost {
 public:
  virtual ~SeekingHost() = default;
  virtual void attach(Player& player) = 0;
};

class Player {
 public:
  struct Config {
    Clip clip;          // with its moments, resolved
    unsigned fps = 35;
    bool loop = false;  // at the end start again (Esc still ends)
    // Seeking needs the map of the same clip at the same --fps; without
    // one, seeks are refused.
    std::shared_ptr<const ShowMap> map;
  };

  Player(Host& frontend, SessionRecord& record, Config config);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Plays until the session ends; returns the show's exit code (0).
  int run();

  // From inside a frontend callback: go to another moment. `shown` is the
  // virtual time of the picture on screen. The frontend then returns from
  // its callback (and stops waiting: seeking() says so); the picture of
  // the new moment comes with shown_from(). False when there is no map.
  bool seek(SeekRequest request, u64 shown);
  bool seeking() const { return pending_.has_value(); }
  bool can_seek() const { return static_cast<bool>(config_.map); }
  // The runs played to their end so far (loops).
  unsigned runs_done() const { return runs_done_; }
  // The moment a request leads to, from the picture of virtual time `shown`
  // in scene `scene`.
  std::optional<Mark> target(SeekRequest request, u64 shown, SceneId scene) const;
  // The session's first moment.
  Mark origin() const;

 private:
  class Relay;
  void start_run(Show& show, const SceneStart* start);
  void refill_trace(const SceneStart& start);
  // The run ends by starting again (looping, no Esc): its ending is not
  // the frontend's.
  bool run_loops();

  Host& frontend_;
  SessionRecord& record_;
  Config config_;
  std::unique_ptr<Relay> relay_;
  Show* show_ = nullptr;          // the run being played
  std::optional<Mark> pending_;   // a seek waiting for the run to end
  std::vector<KeyEvent> replay_;  // kept events the run plays again unseen
  std::size_t replayed_ = 0;
  bool replaying_ = false;
  bool looping_end_ = false;
  unsigned poll_offset_ = 0;      // polls of the runs before this one
  unsigned runs_done_ = 0;
  std::vector<std::optional<std::size_t>> lines_at_;  // trace lines as each scene began
};

}  // namespace ag
