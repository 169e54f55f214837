// The page's entry: reads the URL parameters, plays the show (or the
// benchmark) and hands the page what it asks for. Everything the page's
// script calls is here.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/bench_times.h"
#include "app/key_feed.h"
#include "app/playback.h"
#include "app/player.h"
#include "app/status.h"
#include "app/time_spec.h"
#include "driver/show.h"
#include "picture/layout.h"
#include "web/host.h"
#include "web/keys.h"
#include "web/params.h"
#include "web/view.h"

namespace ag {
namespace {

KeyFeed g_feed;
PageView g_view;
WebHost* g_host = nullptr;  // while the show plays
std::vector<u8> g_png;
int g_rect[4];
std::string g_keys = dom_key_table();
bool g_keyboard = true;  // the page has a keyboard (not a touch screen alone)
// The clip's scenes and length, for the seek bar; and texts handed out.
ShowTimeline g_timeline;
std::string g_text;

double seconds_of(u64 cycles) { return static_cast<double>(cycles) / static_cast<double>(Display::kDotClock); }
u64 cycles_of(double seconds) {
  return static_cast<u64>(std::llround(std::max(0.0, seconds) * static_cast<double>(Display::kDotClock)));
}

// A host that takes keys from the script only and never waits: the show as
// fast as it goes, for bench=N. It notes when each scene begins and when
// the show ends, for the report's scene lines.
class BenchHost final : public Host {
 public:
  BenchHost(const std::vector<KeyEvent>& keys, SceneTimes& times) : script_(keys), times_(times) {}
  void before_poll(Display& d, unsigned poll) override { script_.apply(d, poll); }
  void wait_for_key(Display& d) override { script_.apply_rest(d); }
  void scene_begins(SceneId id) override { times_.begins(id, emscripten_get_now()); }
  void show_ended(const Display&) override { times_.ended(emscripten_get_now()); }

 private:
  KeyScript script_;
  SceneTimes& times_;
};

// bench=seek: the page's script seeks while the show plays (page.js).
EM_JS(void, web_bench_seeks, (), { agPage.benchSeeks(); });

EM_ASYNC_JS(void, web_breathe, (), { await new Promise(r => setTimeout(r, 0)); });

// One unpaced run of the show: the whole in milliseconds, and its scenes'.
struct BenchRun {
  double whole = 0;
  SceneTimes scenes;
};

BenchRun bench_run(const PageOptions& o) {
  BenchRun r;
  BenchHost host(o.run.keys, r.scenes);
  const double t0 = emscripten_get_now();
  Show show(host, {}, o.run.clip);
  show.display().set_present_hold(present_hold_cycles(o.run.fps));
  show.run();
  r.whole = emscripten_get_now() - t0;
  return r;
}

// The browser compiles the program's hot code again, optimised, while it
// runs, in the background (later the busier the machine): the first
// seconds of play are slower, by a third or more. They are played first
// and not counted, so that the runs time the program as it then stays.
constexpr double kWarmUpMs = 2000;
constexpr unsigned kWarmUpRunsMax = 200;

void run_bench(const PageOptions& o) {
  std::vector<BenchRun> runs;
  double warm = 0, first = 0, last = 0;
  unsigned warm_runs = 0;
  while (warm < kWarmUpMs && warm_runs < kWarmUpRunsMax) {
    web_breathe();
    last = bench_run(o).whole;
    if (warm_runs++ == 0) first = last;
    warm += last;
    put_page_text("bench", "warming up: " + std::to_string(warm_runs) + " runs\n");
  }
  std::string report = "warm-up: " + std::to_string(warm_runs) + " runs not counted, the first " +
                       std::to_string(first) + " ms, the last " + std::to_string(last) + " ms\n";
  for (unsigned i = 0; i < o.bench; ++i) {
    web_breathe();  // let the page show how far it is
    runs.push_back(bench_run(o));
    report += "run " + std::to_string(i + 1) + " " + std::to_string(runs.back().whole) + " ms\n";
    put_page_text("bench", report);
  }
  // Each scene's median, worded as the native --bench words its table.
  char line[64];
  for (std::size_t s = 0; s < kSceneCount; ++s) {
    if (!runs.front().scenes.played(s)) continue;
    std::vector<double> ms;
    for (const BenchRun& r : runs) ms.push_back(r.scenes.scene_ms(s));
    const double m = median(ms);
    std::snprintf(line, sizeof line, "%-12s %9.2f ms\n", std::string(scene_name(static_cast<SceneId>(s))).c_str(), m);
    report += line;
  }
  std::vector<double> whole;
  for (const BenchRun& r : runs) whole.push_back(r.whole);
  const double m = median(whole);
  std::snprintf(line, sizeof line, "%-12s %9.2f ms\n", "whole show", m);
  report += line;
  report += "median " + std::to_string(m) + " ms\n";
  put_page_text("bench", report);
}

}  // namespace
}  // namespace ag

using namespace ag;

extern "C" {

// The longest query ag_web_play takes; the script hands it at most one
// byte more.
EMSCRIPTEN_KEEPALIVE int ag_web_query_limit() { return static_cast<int>(kPageQueryLimit); }

// Plays the show once with the page's parameters (the URL's query
// string); again for "play again". The query is copied at once: the script
// frees it when this first returns or waits.
EMSCRIPTEN_KEEPALIVE void ag_web_play(const char* query_text) {
  const std::string query = query_text ? query_text : "";
  std::string error;
  auto options = parse_page_query(query, error);
  if (!options) {
    set_page_state("error", error + "\n\nParameters:\n" + page_parameter_help());
    return;
  }
  if (options->bench > 0 && !options->bench_seek) {
    set_page_state("bench", "");
    run_bench(*options);
    set_page_state("over", "bench");
    return;
  }
  // The show's map: where t= is, where seeks go, the scenes of the seek bar.
  Options& run = options->run;
  auto map = std::make_shared<ShowMap>(map_show(run.fps, run.clip, options->trace));
  if (run.at) {
    const auto m = map->resolve(*run.at, "--at", error);
    if (!m) {
      set_page_state("error", in_page_words(error) + "\n\nParameters:\n" + page_parameter_help());
      return;
    }
    run.clip.from = m;
  }
  Clip scenes = run.clip;
  scenes.from.reset();
  g_timeline = map->timeline(scenes);
  g_view.set_look(run.look);
  set_page_state(run.integer_scale ? "playing-integer" : "playing", playback_hint());
  if (options->bench_seek) web_bench_seeks();
  g_feed.clear();
  std::string trace;
  SessionRecord record(options->trace ? SessionRecord::Writer([&trace](std::string_view line) {
    trace.append(line);
    trace += '\n';
  })
                                      : SessionRecord::Writer{});
  {
    WebHost host(run.keys, run.speed, g_timeline, g_feed, g_view, g_keyboard);
    Player player(host, record, Player::Config{run.clip, run.fps, run.loop, map});
    host.attach(player);
    g_host = &host;
    player.run();
    g_host = nullptr;
  }
  record.flush();
  put_page_text("status", "");
  set_page_title("afterglow");
  if (options->trace) put_page_text("trace", trace);
  set_page_state("over", options->bench_seek ? "bench" : "");
}

EMSCRIPTEN_KEEPALIVE void ag_web_key(int make_code, int down, int repeat) {
  if (g_host) g_host->key(static_cast<u8>(make_code), down != 0, repeat != 0);
  else g_feed.key(static_cast<u8>(make_code), down != 0, repeat != 0);
}

EMSCRIPTEN_KEEPALIVE void ag_web_tap() {
  if (g_host) g_host->tap();
  else g_feed.tap();
}

// 0 pause or play on, 1 step, 2 slower, 3 faster.
EMSCRIPTEN_KEEPALIVE void ag_web_control(int key) {
  if (g_host && key >= 0 && key <= 3) g_host->control(static_cast<PlaybackKey>(key));
}

// Page Down (0), Page Up (1), Left (2), Right (3), Home (4), or a time
// (5): `seconds` from the clip's start. 1 when the show goes there.
EMSCRIPTEN_KEEPALIVE int ag_web_seek(int kind, double seconds) {
  if (!g_host || kind < 0 || kind > static_cast<int>(SeekKind::Time)) return 0;
  const auto k = static_cast<SeekKind>(kind);
  return g_host->seek(SeekRequest{k, k == SeekKind::Time ? seconds_of(g_timeline.origin) + seconds : 0}) ? 1 : 0;
}

// The clip's length and its scenes, for the seek bar: "LENGTH" on the first
// line, then "NAME BEGINS" for each scene, in seconds from the clip's start.
EMSCRIPTEN_KEEPALIVE const char* ag_web_timeline() {
  g_text.clear();
  if (g_timeline.known()) {
    const u64 origin = g_timeline.origin;
    g_text = std::to_string(seconds_of(g_timeline.end - origin)) + "\n";
    for (const ShowTimeline::Scene& sc : g_timeline.scenes)
      g_text += std::string(scene_title(sc.id)) + " " + std::to_string(seconds_of(sc.begins - origin)) + "\n";
  }
  return g_text.c_str();
}

// Where a seek to `seconds` from the clip's start goes, as the seek bar
// shows it while dragged.
EMSCRIPTEN_KEEPALIVE const char* ag_web_moment(double seconds) {
  g_text = moment_text(g_timeline, g_timeline.origin + cycles_of(seconds));
  return g_text.c_str();
}

// The t= of a link to the moment at `seconds` from the clip's start: show
// time, cut to the millisecond so that it opens at this very picture.
EMSCRIPTEN_KEEPALIVE const char* ag_web_link_time(double seconds) {
  const double show = seconds_of(g_timeline.origin + cycles_of(seconds));
  g_text = format_time_spec(TimeSpec{std::nullopt, std::floor(show * 1000) / 1000});
  return g_text.c_str();
}

// 1 while paused, for the page's pause button.
EMSCRIPTEN_KEEPALIVE int ag_web_paused() { return g_host && g_host->paused() ? 1 : 0; }

// Whether the page has a keyboard: without one the status names no keys.
// Taken by the next play.
EMSCRIPTEN_KEEPALIVE void ag_web_set_keyboard(int keyboard) { g_keyboard = keyboard != 0; }

EMSCRIPTEN_KEEPALIVE const char* ag_web_key_table() { return g_keys.c_str(); }

// The picture's place in a w x h area: x, y, w, h.
EMSCRIPTEN_KEEPALIVE const int* ag_web_fit(int w, int h, int integer_scale) {
  const PictureRect r = picture_rect(w, h, integer_scale != 0);
  g_rect[0] = r.x;
  g_rect[1] = r.y;
  g_rect[2] = r.w;
  g_rect[3] = r.h;
  return g_rect;
}

// The picture's size on the screen in device pixels, for the looks drawn
// here.
EMSCRIPTEN_KEEPALIVE void ag_web_resize(int w, int h) { g_view.resize(w, h); }

// -1: the next look; otherwise the look of that number (sharp, smooth, crt).
EMSCRIPTEN_KEEPALIVE void ag_web_set_look(int look) {
  g_view.set_look(look < 0 ? next_look(g_view.look())
                           : kLooks[static_cast<std::size_t>(std::min(look, static_cast<int>(kLooks.size()) - 1))]);
  if (g_host) g_host->look_changed();
}
EMSCRIPTEN_KEEPALIVE const char* ag_web_look_name() { return look_name(g_view.look()).data(); }

// The raw screenshot: a pointer to the PNG, its size from ag_web_png_size.
EMSCRIPTEN_KEEPALIVE const u8* ag_web_raw_png() {
  g_png = g_view.raw_png();
  return g_png.data();
}
EMSCRIPTEN_KEEPALIVE int ag_web_png_size() { return static_cast<int>(g_png.size()); }

}  // extern "C"

// The page's script starts the show once the runtime is up.
int main() { return 0; }
