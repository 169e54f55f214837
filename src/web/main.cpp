// The page's entry: reads the URL parameters, plays the show (or the
// benchmark) and hands the page what it asks for. Everything the page's
// script calls is here.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/key_feed.h"
#include "app/playback.h"
#include "app/status.h"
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

// A host that takes keys from the script only and never waits: the show as
// fast as it goes, for bench=N.
class BenchHost final : public Host {
 public:
  explicit BenchHost(const std::vector<KeyEvent>& keys) : script_(keys) {}
  void before_poll(Display& d, unsigned poll) override { script_.apply(d, poll); }
  void wait_for_key(Display& d) override { script_.apply_rest(d); }

 private:
  KeyScript script_;
};

EM_ASYNC_JS(void, web_breathe, (), { await new Promise(r => setTimeout(r, 0)); });

void run_bench(const PageOptions& o) {
  std::vector<double> ms;
  std::string report;
  for (unsigned i = 0; i < o.bench; ++i) {
    web_breathe();  // let the page show how far it is
    BenchHost host(o.run.keys);
    const double t0 = emscripten_get_now();
    Show show(host, {}, o.run.clip);
    show.display().set_present_hold(present_hold_cycles(o.run.fps));
    show.run();
    ms.push_back(emscripten_get_now() - t0);
    report += "run " + std::to_string(i + 1) + " " + std::to_string(ms.back()) + " ms\n";
    put_page_text("bench", report);
  }
  std::sort(ms.begin(), ms.end());
  report += "median " + std::to_string(ms[ms.size() / 2]) + " ms\n";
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
  if (options->bench > 0) {
    set_page_state("bench", "");
    run_bench(*options);
    set_page_state("over", "bench");
    return;
  }
  g_view.set_look(options->run.look);
  set_page_state(options->run.integer_scale ? "playing-integer" : "playing", playback_hint());
  g_feed.clear();
  std::string trace;
  Show::TraceSink sink;
  if (options->trace)
    sink = [&trace](std::string_view line) {
      trace.append(line);
      trace += '\n';
    };
  {
    WebHost host(options->run.keys, options->run.speed, measure_show(options->run.fps, options->run.clip), g_feed,
                 g_view, g_keyboard);
    g_host = &host;
    Show show(host, sink, options->run.clip);
    show.display().set_present_hold(present_hold_cycles(options->run.fps));
    show.run();
    g_host = nullptr;
  }
  put_page_text("status", "");
  set_page_title("afterglow");
  if (options->trace) put_page_text("trace", trace);
  set_page_state("over", "");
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
