// Moments, seeking and looping: --at and --until cut the whole show's
// trace at the right place; a seek shows exactly the picture of its moment
// and leaves the trace and the keys of the session as it finally played;
// a loop plays every run in full.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/player.h"
#include "app/status.h"
#include "support/failure_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::read_file;
using testing::run_afterglow;
using testing::TempDir;

std::string golden() { return read_file(std::string(AFTERGLOW_SOURCE_DIR) + "/tests/golden/show.trace"); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// --- The forms of a moment ---

TEST(TimeSpecs, ReadEveryFormAndRefuseTheRest) {
  struct Case {
    const char* text;
    bool ok;
    std::optional<SceneId> scene;
    double seconds;
  };
  const Case cases[] = {
      {"0", true, std::nullopt, 0},          {"31.5", true, std::nullopt, 31.5},
      {"0:31.5", true, std::nullopt, 31.5},  {"1:02:03", true, std::nullopt, 3723},
      {".5", true, std::nullopt, 0.5},       {"globe", true, SceneId::Globe, 0},
      {"Globe+3.5", true, SceneId::Globe, 3.5}, {"noisereveal+0:02", true, SceneId::NoiseReveal, 2},
      {"", false, {}, 0},      {"-1", false, {}, 0},    {"1:60", false, {}, 0},   {"1.5:00", false, {}, 0},
      {"1:2:3:4", false, {}, 0}, {"glob", false, {}, 0}, {"globe+", false, {}, 0}, {"globe-3", false, {}, 0},
      {"3s", false, {}, 0},    {"1e3", false, {}, 0},   {"99999999", false, {}, 0}, {"nan", false, {}, 0},
  };
  // What the viewer typed is quoted with its control bytes escaped.
  {
    std::string error;
    EXPECT_FALSE(parse_time_spec("k\x01\x1b[31m+3", error));
    EXPECT_EQ(error, "no scene is called 'k\\x01\\x1B[31m'");
  }
  for (const Case& c : cases) {
    std::string error;
    const auto t = parse_time_spec(c.text, error);
    ASSERT_EQ(t.has_value(), c.ok) << c.text;
    if (!t) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(t->scene, c.scene) << c.text;
    EXPECT_DOUBLE_EQ(t->seconds, c.seconds) << c.text;
    // What is written back reads back as the same moment.
    const auto again = parse_time_spec(format_time_spec(*t), error);
    ASSERT_TRUE(again) << format_time_spec(*t);
    EXPECT_EQ(again->scene, t->scene);
    EXPECT_NEAR(again->seconds, t->seconds, 1e-3);
  }
}

// --- --at and --until on the command line ---

struct AtCase {
  const char* at;
  const char* first_line;  // how the trace begins
};

class AtTrace : public ::testing::TestWithParam<AtCase> {};

TEST_P(AtTrace, IsTheWholeShowsTraceFromTheFirstPictureAtThatMoment) {
  const std::string whole = golden();
  ASSERT_FALSE(whole.empty());
  TempDir dir;
  const auto r = run_afterglow({"--headless", "--at", GetParam().at, "--trace", (dir / "t").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string trace = read_file(dir / "t");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.rfind(GetParam().first_line, 0), 0u) << trace.substr(0, 80);
  EXPECT_EQ(whole.substr(whole.size() - trace.size()), trace);
}

// The golden show at 35 fps: Bolts' 100 presents take two refreshes each,
// then the 768-refresh morph, and so on.
INSTANTIATE_TEST_SUITE_P(
    Forms, AtTrace,
    ::testing::Values(AtCase{"0", "present 1 bolts 1 "}, AtCase{"1.5", "present 54 bolts 54 "},
                      AtCase{"0:01.5", "present 54 bolts 54 "}, AtCase{"globe", "present 261 globe 1 "},
                      AtCase{"globe+3.5", "present 383 globe 123 "}, AtCase{"GLOBE+0:03.5", "present 383 globe 123 "},
                      AtCase{"drift", "present 515 drift 1 "}, AtCase{"noisereveal+5", "present 1226 noisereveal 176 "}));

TEST(AtTrace, TheLastPresentGivesItsLineAndTheEnding) {
  TempDir dir;
  const std::string whole = golden();
  const auto tail = lines_of(whole);
  ASSERT_GE(tail.size(), 3u);
  // The moment of the last present, from the map of the show.
  const ShowMap map = map_show(35, Clip{});
  const Mark last = map.last();
  char at[32];
  std::snprintf(at, sizeof at, "%.9f", static_cast<double>(last.cycles) / Display::kDotClock);
  auto r = run_afterglow({"--headless", "--at", at, "--trace", (dir / "t").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto got = lines_of(read_file(dir / "t"));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], tail[tail.size() - 3]);
  EXPECT_EQ(got[2].rfind("end ", 0), 0u);
}

TEST(AtTrace, TwoTimesGiveNestedSuffixesAndUntilJoinsAtExactlyTheSamePlace) {
  TempDir dir;
  const std::string whole = golden();
  std::string previous = whole;
  for (const char* at : {"3", "14.2", "0:30", "44"}) {
    auto r = run_afterglow({"--headless", "--at", at, "--trace", (dir / "at").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string later = read_file(dir / "at");
    ASSERT_LT(later.size(), previous.size()) << at;
    EXPECT_EQ(previous.substr(previous.size() - later.size()), later) << at;
    r = run_afterglow({"--headless", "--until", at, "--trace", (dir / "until").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir / "until") + later, whole) << at;
    previous = later;
  }
}

TEST(AtTrace, UntilAScenesStartIsStopAfterTheSceneBefore) {
  TempDir dir;
  auto r = run_afterglow({"--headless", "--until", "cardflip", "--trace", (dir / "a").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_afterglow({"--headless", "--stop", "globe", "--trace", (dir / "b").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "a"), read_file(dir / "b"));
}

TEST(AtTrace, MomentsOutsideTheShowAreUsageErrorsWithAHint) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--at", "400"}, "past the end: the show ends at 0:4"},
      {{"--at", "1:00:00"}, "give an earlier moment"},
      {{"--at", "noisereveal+30"}, "past the end"},
      {{"--at", "globe", "--stop", "terrain"}, "is not played"},
      {{"--at", "globe", "--until", "10"}, "comes before the show's first picture"},
      {{"--at", "soon"}, "needs a moment of the show"},
      {{"--until", "-3"}, "needs a moment of the show"},
      {{"--at", "1", "--bench"}, "takes no --start, --stop, --at or --until"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless"};
    if (c.args.back() == "--bench") args.clear();
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_afterglow(args);
    EXPECT_EQ(r.exit_code, 2) << args[1] << " " << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// --- Seeking and looping, in process ---

std::string picture_crc(const Display& d) {
  return crc_hex(crc32_of(d.screen().data(), d.screen().size())) + "/" +
         crc_hex(crc32_of(d.dac().data(), d.dac().size()));
}

// The picture at every moment of the map, from a straight run.
std::vector<std::string> pictures_of_the_show(const ShowMap& map) {
  struct Camera final : Host {
    const Show* show = nullptr;
    std::vector<std::string> crcs;
    void shown(const Display& d, DisplayObserver::Change c) override {
      if (c != DisplayObserver::Change::TextMode) crcs.push_back(picture_crc(d));
    }
  } camera;
  Show show(camera, {}, map.clip);
  camera.show = &show;
  show.display().set_present_hold(present_hold_cycles(map.fps));
  show.set_scene_start_sink([&](SceneId id, unsigned, unsigned, const Machine& m) {
    if (id >= map.clip.first) camera.crcs.push_back(picture_crc(m.display));
  });
  show.run();
  return camera.crcs;
}

// A viewer that seeks at given presents of the run it sees, presses keys
// at given polls the first time it sees them, and notes each picture a
// seek lands on.
class Viewer final : public Host, public SeekingHost {
 public:
  struct Seek {
    unsigned after_shown;  // pictures seen since the start of the session
    SeekRequest request;
  };
  std::vector<Seek> seeks;
  std::vector<KeyEvent> live_keys;  // delivered once, when their poll first comes
  std::vector<std::string> landed;  // the picture at each shown_from
  std::vector<Mark> landed_at;
  unsigned shown_count = 0;
  unsigned stop_after_runs = 0;  // loops: end the session in this run
  Player* player = nullptr;
  const Show* show = nullptr;

  void attach(Player& p) override { player = &p; }
  void shown(const Display& d, DisplayObserver::Change c) override {
    if (c == DisplayObserver::Change::TextMode) return;
    ++shown_count;
    if (stop_after_runs && player->runs_done() >= stop_after_runs && shown_count % 7 == 0) throw Interrupted{0};
    for (const Seek& s : seeks)
      if (s.after_shown == shown_count) player->seek(s.request, d.cycles());
  }
  void before_poll(Display& d, unsigned poll) override {
    for (auto it = live_keys.begin(); it != live_keys.end();)
      if (it->poll <= poll) {
        d.key_event(it->scan_code);
        it = live_keys.erase(it);
      } else {
        ++it;
      }
  }
  unsigned endings = 0;
  void show_ended(const Display&) override { ++endings; }
  // At the end: seek this many times (each wait), then take a key.
  std::vector<SeekRequest> at_the_end;
  unsigned waits = 0;
  void wait_for_key(Display& d) override {
    ++waits;
    if (!at_the_end.empty()) {
      player->seek(at_the_end.front(), d.cycles());
      at_the_end.erase(at_the_end.begin());
      return;
    }
    d.key_event(0x39);
  }
  void shown_from(const Display& d, unsigned presents) override {
    landed.push_back(picture_crc(d));
    landed_at.push_back(Mark{0, d.cycles(), presents});
  }
};

struct Session {
  std::string trace;
  std::vector<KeyEvent> keys;
};

Session play(Viewer& viewer, const Player::Config& config) {
  Session out;
  SessionRecord record([&](std::string_view l) { out.trace.append(l).append("\n"); }, true);
  Player player(viewer, record, config);
  viewer.attach(player);
  try {
    player.run();
  } catch (const Interrupted&) {
  }
  record.flush();
  out.keys = record.keys();
  return out;
}

// The trace of the saved keys played headless (the program's message on
// failure, which no trace equals).
std::string headless_replay(const std::vector<KeyEvent>& keys) {
  TempDir dir;
  std::ofstream(dir / "keys") << key_file(keys);
  const auto r = run_afterglow({"--headless", "--keys", "@" + (dir / "keys").string(), "--trace", (dir / "t").string()});
  return r.exit_code == 0 ? read_file(dir / "t") : "exit " + std::to_string(r.exit_code) + ": " + r.err;
}

std::shared_ptr<const ShowMap> traced_map(Clip clip = {}) { return std::make_shared<ShowMap>(map_show(35, clip, true)); }

TEST(Seeking, EachSeekLandsOnThePictureOfItsMomentAndTheTraceStaysTheWholeShows) {
  const auto map = traced_map();
  const auto pictures = pictures_of_the_show(*map);
  ASSERT_EQ(pictures.size(), map->moments.size());
  Viewer viewer;
  // Page Down twice in Bolts, back five seconds, forward, a time, the
  // previous scene twice, the end and Home, to the start again.
  viewer.seeks = {{20, {SeekKind::NextScene}},     {30, {SeekKind::NextScene}},  {60, {SeekKind::Back}},
                  {90, {SeekKind::Forward}},       {120, {SeekKind::Time, 40.0}}, {150, {SeekKind::PreviousScene}},
                  {151, {SeekKind::PreviousScene}}, {300, {SeekKind::Forward}},   {310, {SeekKind::Start}},
                  {320, {SeekKind::NextScene}}};
  Player::Config config{Clip{}, 35, false, map};
  const Session s = play(viewer, config);
  ASSERT_EQ(viewer.landed.size(), viewer.seeks.size());
  // The second Page Down lands on the Globe's first picture: the palette
  // it sets before it is no picture to stop on.
  const auto globe = map->position(map->entry(SceneId::Globe));
  ASSERT_TRUE(globe);
  EXPECT_EQ(map->moments[*globe].at.presents, 261u);
  EXPECT_EQ(viewer.landed_at[1].cycles, map->moments[*globe].at.cycles);
  EXPECT_EQ(viewer.landed_at[1].presents, 261u);
  // The Terrain's starts with its palette morph, and so does a seek to it.
  EXPECT_EQ(viewer.landed_at[0].cycles, *map->begins(SceneId::Terrain));
  for (std::size_t i = 0; i < viewer.landed.size(); ++i) {
    // The moment it landed on is a moment of the map, and its picture is
    // the straight run's.
    bool found = false;
    for (std::size_t m = 0; m < map->moments.size() && !found; ++m)
      if (map->moments[m].at.cycles == viewer.landed_at[i].cycles &&
          map->moments[m].at.presents == viewer.landed_at[i].presents && pictures[m] == viewer.landed[i])
        found = true;
    EXPECT_TRUE(found) << "seek " << i;
  }
  EXPECT_EQ(s.trace, golden());
}

TEST(Seeking, ASecondSeekBeforeTheFirstLandsCountsFromWhereTheFirstLands) {
  const auto map = traced_map();
  Viewer viewer;
  // Both in one callback: the first has not landed when the second comes.
  viewer.seeks = {{20, {SeekKind::NextScene}}, {20, {SeekKind::NextScene}}};
  play(viewer, Player::Config{Clip{}, 35, false, map});
  ASSERT_EQ(viewer.landed_at.size(), 1u);
  EXPECT_EQ(viewer.landed_at[0].presents, 261u) << "two scenes on: the Globe's first picture";
}

TEST(Seeking, BackFiveSecondsShowsThePictureOfFiveSecondsBefore) {
  const auto map = traced_map();
  const auto pictures = pictures_of_the_show(*map);
  Viewer viewer;
  viewer.seeks = {{1500, {SeekKind::Back}}};
  u64 from = 0;
  Player::Config config{Clip{}, 35, false, map};
  // Where the viewer was: the 1500th picture seen.
  {
    std::size_t seen = 0;
    for (const auto& m : map->moments)
      if (!m.scene_begin && ++seen == 1500) from = m.at.cycles;
  }
  play(viewer, config);
  ASSERT_EQ(viewer.landed_at.size(), 1u);
  const auto expected = map->position(Mark{0, from - static_cast<u64>(kSeekStep * Display::kDotClock), 0});
  ASSERT_TRUE(expected);
  EXPECT_EQ(viewer.landed_at[0].cycles, map->moments[*expected].at.cycles);
  EXPECT_EQ(viewer.landed[0], pictures[*expected]);
}

TEST(Seeking, KeepsTheKeysSeenBeforeTheMomentDropsTheLaterOnesAndTheSavedSessionReplaysTheSame) {
  const auto map = traced_map();
  Viewer viewer;
  // Space at polls 30 and 200; after poll 200 the viewer goes back into
  // Bolts (poll 60 or so): the second space is dropped, then pressed again
  // later as a new key.
  viewer.live_keys = {{30, 0x39}, {31, 0xB9}, {200, 0x39}, {201, 0xB9}};
  viewer.seeks = {{1100, {SeekKind::Time, 1.7}}};
  Player::Config config{Clip{}, 35, false, map};
  const Session s = play(viewer, config);
  ASSERT_EQ(viewer.landed.size(), 1u);
  ASSERT_EQ(s.keys.size(), 2u) << key_file(s.keys);
  EXPECT_EQ(s.keys[0].poll, 30u);
  EXPECT_EQ(s.keys[1].poll, 31u);
  EXPECT_EQ(s.trace, golden());

  // Replaying the saved session headless gives the same trace.
  EXPECT_EQ(headless_replay(s.keys), s.trace);
}

TEST(Seeking, AnEscAfterASeekEndsTheShowAtItsPollAndTheReplayAgrees) {
  const auto map = traced_map();
  Viewer viewer;
  viewer.seeks = {{50, {SeekKind::NextScene}}, {60, {SeekKind::NextScene}}};
  // Esc at the Globe's tenth poll or so.
  viewer.live_keys = {{120, Display::kEscape}};
  const Session s = play(viewer, Player::Config{Clip{}, 35, false, map});
  ASSERT_NE(s.trace.find("\nescape globe "), std::string::npos) << s.trace.substr(s.trace.size() - 200);
  EXPECT_EQ(headless_replay(s.keys), s.trace);
}

TEST(Seeking, FromTheEndsWaitForAKeyThePreviousSceneAndTheShowEndsAgain) {
  const auto map = traced_map();
  Viewer viewer;
  viewer.at_the_end = {{SeekKind::PreviousScene}};
  const Session s = play(viewer, Player::Config{Clip{}, 35, false, map});
  ASSERT_EQ(viewer.landed.size(), 1u);
  // More than two seconds into NoiseReveal: its own start.
  EXPECT_EQ(viewer.landed_at[0].presents, map->moments[*map->position(map->entry(SceneId::NoiseReveal))].at.presents);
  EXPECT_EQ(viewer.waits, 2u) << "the show ended again and took its key";
  EXPECT_EQ(viewer.endings, 1u) << "the run left at the end did not end the show (a window would close)";
  EXPECT_EQ(s.trace, golden());
  ASSERT_EQ(s.keys.size(), 1u);
  EXPECT_EQ(s.keys[0].poll, 1451u) << "the key of the final wait";
}

TEST(Seeking, StaysWithinAClipAndATraceFromItsStart) {
  Clip clip(SceneId::Terrain, SceneId::CardFlip);
  clip.from = Mark{static_cast<int>(SceneId::Terrain), *map_show(35, Clip{}).begins(SceneId::Terrain) + 2 * Display::kDotClock, 0};
  const auto map = traced_map(Clip(SceneId::Terrain, SceneId::CardFlip));
  Viewer viewer;
  viewer.seeks = {{10, {SeekKind::Back}}, {20, {SeekKind::PreviousScene}}, {30, {SeekKind::NextScene}},
                  {40, {SeekKind::NextScene}}, {50, {SeekKind::NextScene}}};
  const Session s = play(viewer, Player::Config{clip, 35, false, map});
  // The clip's own start, then one landing a seek.
  ASSERT_EQ(viewer.landed.size(), 6u);
  // Back and the previous scene stay at the clip's start, the next scene
  // is the Globe's start, and the last scene's next is its last picture,
  // after which the clip ends.
  EXPECT_EQ(viewer.landed_at[1].cycles, viewer.landed_at[0].cycles);
  EXPECT_EQ(viewer.landed_at[2].cycles, viewer.landed_at[0].cycles);
  EXPECT_EQ(viewer.landed_at[3].presents, 261u);
  EXPECT_EQ(viewer.landed_at[5].cycles, map->last().cycles);

  TempDir dir;
  const auto r = run_afterglow({"--headless", "--start", "terrain", "--stop", "cardflip", "--at", "terrain+2",
                                "--trace", (dir / "t").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(s.trace, read_file(dir / "t"));
}

TEST(Looping, EveryRunPlaysInFullAndTheSessionReplaysRunByRun) {
  const auto map = traced_map();
  Viewer viewer;
  viewer.stop_after_runs = 2;
  viewer.live_keys = {{1300, 0x39}};  // in the second run
  const Session s = play(viewer, Player::Config{Clip{}, 35, true, map});
  const std::string whole = golden();
  ASSERT_GT(s.trace.size(), 2 * whole.size());
  EXPECT_EQ(s.trace.substr(0, whole.size()), whole);
  EXPECT_EQ(s.trace.substr(whole.size(), whole.size()), whole);
  // The key's poll counts on over the runs.
  ASSERT_EQ(s.keys.size(), 1u);
  EXPECT_EQ(s.keys[0].poll, 1300u);
}

TEST(Looping, EscEndsTheShowAsWithoutALoop) {
  const auto map = traced_map();
  Viewer viewer;
  viewer.live_keys = {{1450 + 40, Display::kEscape}};  // a run has 1450 polls
  const Session s = play(viewer, Player::Config{Clip{}, 35, true, map});
  const std::string whole = golden();
  ASSERT_GT(s.trace.size(), whole.size());
  EXPECT_EQ(s.trace.substr(0, whole.size()), whole);
  const auto lines = lines_of(s.trace.substr(whole.size()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("end polls=", 0), 0u);
  EXPECT_NE(s.trace.find("escape "), std::string::npos);
}

// The times a headless pass of the clip reaches, from its own host's
// callbacks: what the viewer's status must read from the map.
ShowTimeline timed_pass(unsigned fps, const Clip& clip) {
  struct Timer final : Host {
    const Display* d = nullptr;
    ShowTimeline t;
    bool ended = false;
    void shown_from(const Display& from, unsigned) override { t.origin = from.cycles(); }
    void scene_begins(SceneId s) override { t.scenes.push_back({s, d->cycles()}); }
    void wait_for_key(Display& at) override {
      t.end = at.cycles();
      ended = true;
    }
    void show_ended(const Display& at) override {
      if (!ended) t.end = at.cycles();
    }
  } timer;
  Show show(timer, {}, clip);
  timer.d = &show.display();
  show.display().set_present_hold(present_hold_cycles(fps));
  show.run();
  return timer.t;
}

TEST(ShowMapTimeline, MatchesAHeadlessPassOfTheClip) {
  // Clips of whole scenes, and one that starts and ends within scenes.
  const ShowMap whole = map_show(35, Clip{});
  Clip within;
  within.from = Mark{2, *whole.begins(SceneId::Globe) + Display::kDotClock, 0};
  within.until = Mark{4, *whole.begins(SceneId::Drift) + 3 * Display::kDotClock, 0};
  for (const Clip& clip :
       {Clip{}, Clip(SceneId::Globe, SceneId::Drift), Clip(SceneId::Spiral, SceneId::NoiseReveal), within}) {
    const ShowTimeline direct = timed_pass(35, clip);
    const ShowTimeline mapped = measure_show(35, clip);
    EXPECT_EQ(mapped.origin, direct.origin);
    EXPECT_EQ(mapped.end, direct.end);
    ASSERT_EQ(mapped.scenes.size(), direct.scenes.size());
    for (std::size_t i = 0; i < mapped.scenes.size(); ++i) {
      EXPECT_EQ(mapped.scenes[i].id, direct.scenes[i].id);
      EXPECT_EQ(mapped.scenes[i].begins, direct.scenes[i].begins);
    }
    // A map of the whole show times a clip as the clip's own map does.
    if (clip.first == SceneId::Bolts && clip.last == SceneId::NoiseReveal) {
      const ShowTimeline from_whole = whole.timeline(clip);
      EXPECT_EQ(from_whole.origin, direct.origin);
      EXPECT_EQ(from_whole.end, direct.end);
    }
  }
}

}  // namespace
}  // namespace ag
