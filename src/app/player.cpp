/*
 * Plays a show with seeks and loops by running it again from saved scene starts. map_show() plays
 * a show for a host that only takes notes: its moments, its trace lines and a copy of the machine
 * at scene starts. Player::seek() picks a target Mark and abandons the running show; the loop in
 * run() then builds a new Show from the nearest earlier scene start, and Relay feeds it the
 * recorded keys until the target is reached. Polls are counted across runs through poll_offset_,
 * and the record is rewritten so that it reads as one session.
 */
#include "app/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"

namespace ag {

namespace {

u64 to_cycles(double seconds) { return static_cast<u64>(std::llround(seconds * static_cast<double>(Display::kDotClock))); }
double to_seconds(u64 cycles) { return static_cast<double>(cycles) / static_cast<double>(Display::kDotClock); }


}  // namespace

// --- The map ---

std::optional<std::size_t> ShowMap::position(const Mark& m) const {
  // A binary search for the first moment that reaches `m`; it relies on the moments being in play
  // order, as map_show() appends them.
  const auto it = std::partition_point(moments.begin(), moments.end(),
                                       [&](const Moment& x) { return !reaches(x.at, m); });
  if (it == moments.end()) return std::nullopt;
  return static_cast<std::size_t>(it - moments.begin());
}

// A mark past the last moment counts as the final scene. Starts lie in play order, so the last
// match is the nearest one before the mark; scenes before the clip are left out.
const SceneStart* ShowMap::start_for(const Mark& m) const {
  const auto p = position(m);
  const int scene = p ? moments[*p].at.scene : kSceneCount - 1;
  const SceneStart* best = nullptr;
  for (const SceneStart& s : starts)
    if (static_cast<int>(s.scene) <= scene && s.scene >= clip.first) best = &s;
  return best;
}

std::optional<u64> ShowMap::begins(SceneId s) const {
  for (const SceneStart& start : starts)
    if (start.scene == s) return start.machine.display.cycles();
  return std::nullopt;
}

// `limit` is exclusive and may exceed the size. Scene beginnings are skipped because they mark a
// time, not a change of the picture.
std::optional<std::size_t> ShowMap::last_change_before(std::size_t limit) const {
  for (std::size_t i = std::min(limit, moments.size()); i > 0; --i)
    if (!moments[i - 1].scene_begin) return i - 1;
  return std::nullopt;
}

Mark ShowMap::last() const {
  if (const auto i = last_change_before(moments.size())) return moments[*i].at;
  return moments.empty() ? Mark{} : moments.back().at;
}

// Aims at the first present of the scene rather than its bare beginning, if that comes within
// kSceneEntryWithin. If the scene begins at present count 12 and the next moment with another
// count follows soon, the mark asks for count 13; otherwise it is the beginning.
Mark ShowMap::entry(SceneId s) const {
  const Mark begin{static_cast<int>(s), 0, 0};
  const auto b = position(begin);
  if (!b) return begin;
  const Mark at = moments[*b].at;
  for (std::size_t i = *b + 1; i < moments.size() && moments[i].at.scene == at.scene; ++i) {
    if (moments[i].at.presents == at.presents) continue;
    if (to_seconds(moments[i].at.cycles - at.cycles) <= kSceneEntryWithin) return Mark{at.scene, 0, at.presents + 1};
    break;
  }
  return begin;
}

std::optional<Mark> ShowMap::resolve(const TimeSpec& t, const char* option, std::string& error) const {
  // A time with a scene counts from that scene's start, one without from virtual time 0: 2 s into
  // a scene that begins at 30 s gives 32 s.
  Mark m;
  if (t.scene) {
    const auto begin = begins(*t.scene);
    if (!begin || *t.scene < clip.first) {
      error = std::string(option) + " " + format_time_spec(t) + ": the scene " + std::string(scene_name(*t.scene)) +
              " is not played (the clip is " + std::string(scene_name(clip.first)) + " to " +
              std::string(scene_name(clip.last)) + ")";
      return std::nullopt;
    }
    m = Mark{static_cast<int>(*t.scene), *begin + to_cycles(t.seconds), 0};
  } else {
    m = Mark{static_cast<int>(clip.first), to_cycles(t.seconds), 0};
  }
  if (!position(m)) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%u", fps);
    error = std::string(option) + " " + format_time_spec(t) + " is past the end: the show" +
            (clip.whole() ? "" : "'s clip") + " ends at " + clock_text(to_seconds(last().cycles)) + " (at --fps " +
            rate + "); give an earlier moment";
    return std::nullopt;
  }
  return m;
}

ShowTimeline ShowMap::timeline(const Clip& c) const {
  ShowTimeline t;
  if (moments.empty()) return t;
  std::size_t from = 0;
  if (c.from) {
    from = position(*c.from).value_or(moments.size() - 1);
  } else {
    while (from + 1 < moments.size() && !(moments[from].scene_begin && moments[from].at.scene == static_cast<int>(c.first)))
      ++from;
  }
  // `until` is the first moment left out, and its time is the end. Without one the end is the
  // map's.
  const std::size_t until = c.until ? position(*c.until).value_or(moments.size()) : moments.size();
  t.origin = moments[from].at.cycles;
  t.end = until < moments.size() ? moments[until].at.cycles : end;
  t.scenes.push_back({static_cast<SceneId>(moments[from].at.scene), t.origin});
  for (std::size_t i = from + 1; i < until; ++i)
    if (moments[i].scene_begin) t.scenes.push_back({static_cast<SceneId>(moments[i].at.scene), moments[i].at.cycles});
  return t;
}

ShowMap map_show(unsigned fps, Clip clip, bool trace) {
  // The map covers the whole of the clip's scenes, so that marks outside the present from and
  // until can still be found.
  clip.from.reset();
  clip.until.reset();
  struct Mapper final : Host {
    ShowMap map;
    const Show* show = nullptr;
    bool waited = false;
    void shown(const Display& d, DisplayObserver::Change c) override {
      if (c == DisplayObserver::Change::TextMode) return;
      map.moments.push_back({Mark{static_cast<int>(show->scene()), d.cycles(), show->presents()}, false});
    }
    void wait_for_key(Display& d) override {
      map.end = d.cycles();
      waited = true;
    }
    void show_ended(const Display& d) override {
      if (!waited) map.end = d.cycles();
    }
  } mapper;
  mapper.map.fps = fps;
  mapper.map.clip = clip;
  Show::TraceSink sink;
  if (trace)
    sink = [&mapper](std::string_view line) {
      const std::size_t n = mapper.map.moments.size();
      // Moments have even keys, 2 * index. With 3 moments so far, a present line gets 6, the key
      // of the next moment, and any other line gets 5, between moments 2 and 3.
      const bool present = line.rfind("present ", 0) == 0;
      mapper.map.lines.emplace_back(present ? 2 * n : 2 * n - 1, std::string(line));
    };
  Show show(mapper, sink, clip);
  mapper.show = &show;
  show.display().set_present_hold(present_hold_cycles(fps));
  show.set_scene_start_sink([&](SceneId id, unsigned polls, unsigned presents, const Machine& m) {
    SceneStart start{id, polls, presents, m};
    // The copy outlives this show and must not keep an observer that ends with it.
    start.machine.display.set_observer(nullptr);
    mapper.map.starts.push_back(std::move(start));
    if (id >= clip.first) mapper.map.moments.push_back({Mark{static_cast<int>(id), m.display.cycles(), presents}, true});
  });
  show.run();
  // mapper.map is a member, which a plain return would copy, saved machines included.
  return std::move(mapper.map);
}

// --- The record ---

void SessionRecord::flush() {
  if (writer_)
    for (const std::string& l : lines_) writer_(l);
  lines_.clear();
}

// Both halves keep their order, which before_poll() needs when it replays them one after another.
// An event at `poll` itself stays.
std::vector<KeyEvent> SessionRecord::take_keys_after(unsigned poll) {
  const auto it = std::stable_partition(keys_.begin(), keys_.end(), [&](const KeyEvent& e) { return e.poll <= poll; });
  std::vector<KeyEvent> later(it, keys_.end());
  keys_.erase(it, keys_.end());
  return later;
}

// --- The player ---

// The host the show plays for: the frontend's, with the seeks and loops
// the frontend does not see.
class Player::Relay final : public Host {
 public:
  explicit Relay(Player& p) : p_(p) {}

  void shown(const Display& d, DisplayObserver::Change c) override {
    // run_loops() not only asks but settles that this run loops, so it must be called only at the
    // end: at the change to text mode or the final wait.
    if (c == DisplayObserver::Change::TextMode && p_.run_loops()) return;
    p_.frontend_.shown(d, c);
  }
  void before_poll(Display& d, unsigned poll) override {
    const unsigned at = p_.poll_offset_ + poll;
    if (p_.replaying_) {
      // Unseen, on the way to a seek's moment: the keys the show saw the
      // first time, at their polls, and nothing from the viewer yet.
      while (p_.replayed_ < p_.replay_.size() && p_.replay_[p_.replayed_].poll <= at)
        d.key_event(p_.replay_[p_.replayed_++].scan_code);
      return;
    }
    p_.frontend_.before_poll(d, at);
  }
  void wait_for_key(Display& d) override {
    if (p_.run_loops()) return;
    p_.frontend_.wait_for_key(d);
  }
  void scene_begins(SceneId s) override { p_.frontend_.scene_begins(s); }
  void shown_from(const Display& d, unsigned presents) override {
    // The seek's moment: the keys that came after it the first time are gone.
    p_.replaying_ = false;
    p_.replay_.clear();
    p_.replayed_ = 0;
    p_.frontend_.shown_from(d, presents);
  }
  void show_ended(const Display& d) override {
    if (p_.looping_end_) return;
    p_.frontend_.show_ended(d);
  }

 private:
  Player& p_;
};

Player::Player(Host& frontend, SessionRecord& record, Config config)
    : frontend_(frontend), record_(record), config_(std::move(config)), relay_(std::make_unique<Relay>(*this)) {}

Player::~Player() = default;

// Once true it stays true until run() starts the next show, so the later end callbacks of the same
// run agree. A show that was escaped or abandoned does not loop.
bool Player::run_loops() {
  if (!looping_end_ && config_.loop && show_ && !show_->escaped() && !show_->abandoned()) looping_end_ = true;
  return looping_end_;
}

Mark Player::origin() const {
  return config_.clip.from ? *config_.clip.from : Mark{static_cast<int>(config_.clip.first), 0, 0};
}

std::optional<Mark> Player::target(SeekRequest request, u64 shown, SceneId scene) const {
  if (!config_.map) return std::nullopt;
  const ShowMap& map = *config_.map;
  const Clip& clip = config_.clip;
  Mark t;
  switch (request.kind) {
    case SeekKind::Start:
      t = origin();
      break;
    case SeekKind::NextScene:
      t = scene < clip.last && map.begins(static_cast<SceneId>(static_cast<int>(scene) + 1))
              ? map.entry(static_cast<SceneId>(static_cast<int>(scene) + 1))
              : map.last();
      break;
    case SeekKind::PreviousScene: {
      // Three seconds into a scene this goes back to its entry; one second in, to the scene
      // before.
      const u64 begin = map.begins(scene).value_or(0);
      if (shown > begin && to_seconds(shown - begin) > kRestartSceneAfter)
        t = map.entry(scene);
      else
        t = scene > clip.first ? map.entry(static_cast<SceneId>(static_cast<int>(scene) - 1)) : origin();
      break;
    }
    case SeekKind::Back:
      // The comparison guards the unsigned subtraction: at 3 s, 5 s back gives 0, which is raised
      // to the session's start below.
      t = Mark{0, shown > to_cycles(kSeekStep) ? shown - to_cycles(kSeekStep) : 0, 0};
      break;
    case SeekKind::Forward:
      t = Mark{0, shown + to_cycles(kSeekStep), 0};
      break;
    case SeekKind::Time:
      t = Mark{0, to_cycles(std::max(0.0, request.seconds)), 0};
      break;
  }
  // Within the session: not before its start, not past its last picture.
  const Mark first = origin();
  const auto first_at = map.position(first);
  std::optional<std::size_t> end_at = clip.until ? map.position(*clip.until) : std::nullopt;
  auto at = map.position(t);
  if (!at || (end_at && *at >= *end_at)) {
    // The last picture of the session.
    const auto last = map.last_change_before(end_at.value_or(map.moments.size()));
    if (!last) return first;
    t = map.moments[*last].at;
    at = last;
  }
  if (first_at && *at < *first_at) t = first;
  return t;
}

bool Player::seek(SeekRequest request, u64 shown) {
  if (!config_.map || !show_) return false;
  SceneId scene = show_->scene();
  if (pending_) {
    // Another seek is on its way: this one counts from where that lands
    // (Page Down twice goes two scenes on).
    if (const auto p = config_.map->position(*pending_)) {
      scene = static_cast<SceneId>(config_.map->moments[*p].at.scene);
      shown = config_.map->moments[*p].at.cycles;
    }
  }
  const auto t = target(request, shown, scene);
  if (!t) return false;
  // run() reads pending_ once the abandoned show returns, so it is set first.
  pending_ = t;
  show_->abandon();
  return true;
}

void Player::start_run(Show& show, const SceneStart* start) {
  show.display().set_present_hold(present_hold_cycles(config_.fps));
  // With poll_offset_ 1000 and start->polls 200 this feeds the events of polls 1001 to 1200; lower
  // ones belong to earlier runs.
  if (start) {
    // The keyboard as the show left it then: the events of this run up to
    // that scene's start (they change nothing else).
    for (const KeyEvent& e : record_.keys())
      if (e.poll > poll_offset_ && e.poll <= poll_offset_ + start->polls) show.display().key_event(e.scan_code);
    show.set_trace_from(origin());
  }
  show.set_key_sink([this](unsigned poll, u8 code) { record_.key(poll_offset_ + poll, code); });
}

void Player::refill_trace(const SceneStart& start) {
  // The lines before the scene the run starts with are the map's: the
  // show gives the same ones whatever keys it saw, up to an Esc, and an
  // Esc would have ended it.
  record_.drop_lines_from(0);
  const ShowMap& map = *config_.map;
  const auto from = map.position(origin());
  const auto to = map.position(Mark{static_cast<int>(start.scene), 0, 0});
  if (!from || !to) return;
  // The upper bound is exclusive: from the scene's first moment on, the new show traces the lines
  // itself.
  for (const auto& [key, line] : map.lines)
    if (key >= 2 * *from && key < 2 * *to) record_.line(line);
}

int Player::run() {
  const SceneStart* start = nullptr;
  Clip clip = config_.clip;
  Show::TraceSink sink;
  if (record_.tracing()) sink = [this](std::string_view line) { record_.line(line); };
  for (;;) {
    std::unique_ptr<Show> show =
        start ? std::make_unique<Show>(*relay_, sink, clip, *start) : std::make_unique<Show>(*relay_, sink, clip);
    start_run(*show, start);
    show_ = show.get();
    looping_end_ = false;
    const int code = show->run();
    // The show is destroyed at the end of this pass; a null show_ makes seek() refuse in between.
    show_ = nullptr;
    if (pending_) {
      const Mark to = *pending_;
      pending_.reset();
      start = config_.map->start_for(to);
      if (!start) return code;
      if (record_.tracing()) refill_trace(*start);
      // Keys up to the scene start stay recorded, for start_run() to restore the keyboard from;
      // the later ones are replayed.
      replay_ = record_.take_keys_after(poll_offset_ + start->polls);
      // Events of earlier runs stay where they are.
      replayed_ = 0;
      replaying_ = true;
      clip = config_.clip;
      clip.from = to;
      continue;
    }
    if (looping_end_) {
      ++runs_done_;
      // After a first run of 300 polls, poll 1 of the next run is recorded as 301.
      poll_offset_ += show->polls();
      // Flushed first, because refill_trace() drops the lines held and this run's would be lost.
      record_.flush();
      start = config_.map ? config_.map->start_for(origin()) : nullptr;
      if (start && record_.tracing()) refill_trace(*start);
      replay_.clear();
      replaying_ = false;
      clip = config_.clip;
      if (start) clip.from = origin();
      continue;
    }
    return code;
  }
}

}  // namespace ag
