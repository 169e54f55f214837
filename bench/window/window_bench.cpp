// The window's pacing measured in real time: the Terrain scene's palette
// morph (768 refreshes of the 70.086 Hz virtual display, 10.96 s) played in
// a real window, with the process's CPU time over the same span; and the
// time from opening the window to the first frame on it. Needs a
// display (DISPLAY=:N, e.g. a virtual X server); skipped without one.
//
//   DISPLAY=:99 afterglow_bench --benchmark_filter=Window
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "driver/show.h"
#include "app/app.h"
#include "window/host.h"

namespace ag {
namespace {

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Passes everything on to the window and times the Terrain set-up: from
// the scene's start (the Bolts scene's last frame is on screen) to its first
// poll, which comes right after the morph's last entry and the scene's first
// present have been shown. Esc at that poll ends the show.
class MorphTimer final : public Host {
 public:
  explicit MorphTimer(WindowHost& w) : w_(w) {}
  void shown(const Display& d, DisplayObserver::Change c) override {
    w_.shown(d, c);
    last_cycles_ = d.cycles();
  }
  void before_poll(Display& d, unsigned poll) override {
    w_.before_poll(d, poll);
    if (!in_terrain_) last_cycles_ = d.cycles();
    if (in_terrain_ && !done_) {
      wall1 = wall_seconds();
      cpu1 = cpu_seconds();
      virtual_refreshes = static_cast<double>(d.cycles() - start_cycles_) / Display::kCyclesPerRefresh;
      done_ = true;
      d.key_event(Display::kEscape);
    }
  }
  void wait_for_key(Display& d) override { w_.wait_for_key(d); }
  void scene_begins(SceneId s) override {
    w_.scene_begins(s);
    if (s == SceneId::Terrain) {
      in_terrain_ = true;
      start_cycles_ = last_cycles_;
      wall0 = wall_seconds();
      cpu0 = cpu_seconds();
    }
  }
  void show_ended(const Display& d) override { w_.show_ended(d); }

  double wall0 = 0, wall1 = 0, cpu0 = 0, cpu1 = 0, virtual_refreshes = 0;
  bool measured() const { return done_; }

 private:
  WindowHost& w_;
  bool in_terrain_ = false;
  bool done_ = false;
  u64 start_cycles_ = 0;
  u64 last_cycles_ = 0;
};

void BM_WindowTerrainMorph(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display (set DISPLAY)");
    return;
  }
  for (auto _ : state) {
    std::string error;
    auto window = WindowHost::create(WindowHost::Config{}, error);
    if (!window) {
      state.SkipWithError(error.c_str());
      return;
    }
    const std::string renderer = window->renderer_name();
    MorphTimer timer(*window);
    Show show(timer);
    show.display().set_present_hold(present_hold_cycles(35));
    show.run();
    if (!timer.measured()) {
      state.SkipWithError("the show never polled in the Terrain scene");
      return;
    }
    const double wall = timer.wall1 - timer.wall0;
    const double cpu = timer.cpu1 - timer.cpu0;
    state.SetIterationTime(wall);
    state.counters["morph_s"] = wall;
    state.counters["expected_s"] = timer.virtual_refreshes / 70.086;
    state.counters["off_%"] = 100.0 * (wall / (768 / 70.086) - 1.0);
    state.counters["cpu_%_of_wall"] = 100.0 * cpu / wall;
    state.SetLabel(renderer + " renderer, " + std::to_string(window->uploads()) + " uploads");
  }
}
BENCHMARK(BM_WindowTerrainMorph)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Start-up in the window: from opening it to the show's first frame on the
// screen, which is once the first poll has shown the waiting present (the
// program's own launch and module loading come on top).
class FirstFrame final : public Host {
 public:
  explicit FirstFrame(WindowHost& w) : w_(w) {}
  void shown(const Display& d, DisplayObserver::Change c) override { w_.shown(d, c); }
  void before_poll(Display& d, unsigned poll) override {
    w_.before_poll(d, poll);
    throw Interrupted{0};
  }
  void show_ended(const Display& d) override { w_.show_ended(d); }

 private:
  WindowHost& w_;
};

void BM_WindowFirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display (set DISPLAY)");
    return;
  }
  std::string renderer;
  for (auto _ : state) {
    const double start = wall_seconds();
    std::string error;
    auto window = WindowHost::create(WindowHost::Config{}, error);
    if (!window) {
      state.SkipWithError(error.c_str());
      return;
    }
    renderer = window->renderer_name();
    FirstFrame first(*window);
    Show show(first);
    show.display().set_present_hold(present_hold_cycles(35));
    try {
      show.run();
    } catch (const Interrupted&) {
    }
    state.SetIterationTime(wall_seconds() - start);
  }
  state.SetLabel(renderer + " renderer");
}
BENCHMARK(BM_WindowFirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ag
