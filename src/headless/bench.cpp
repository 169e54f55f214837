/*
 * Plays the show several times in a row, each time with a fresh host and Show, and turns the clock
 * readings into a table. BenchHost writes into a RunTimes owned by run_bench: scene_begins picks
 * the scene that later presents are charged to, shown takes a reading at each present, and
 * show_ended stamps the end. A run's start must be set before its host is built, since the
 * constructor copies it as the origin of the first gap. Wall times are medians over the runs, gaps
 * are pooled from all of them, and present counts come from the first.
 */
#include "headless/bench.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "app/bench_times.h"
#include "driver/show.h"
#include "headless/host.h"

namespace ag {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Counts from the start of the process, so a reading on entry to run_bench already holds the
// start-up work.
double process_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// One played show: when each scene began (ms from its start), when each
// present happened.
struct RunTimes {
  Clock::time_point start;
  SceneTimes scenes;
  std::array<unsigned, kSceneCount> presents{};
  std::vector<double> gaps_us;  // work before each present, show start first
  std::array<std::vector<double>, kSceneCount> scene_gaps_us;
  double first_present_cpu_ms = 0;
  Clock::time_point first_present;
  bool any_present = false;
  Clock::time_point end;
};

// The headless host (scripted keys, no waiting) that also takes the times.
class BenchHost final : public HeadlessHost {
 public:
  BenchHost(std::vector<KeyEvent> keys, RunTimes& times) : HeadlessHost(std::move(keys)), t_(times) {
    last_ = t_.start;
  }
  void shown(const Display& d, DisplayObserver::Change c) override {
    if (c == DisplayObserver::Change::Present) {
      const auto now = Clock::now();
      if (!t_.any_present) {
        t_.any_present = true;
        t_.first_present = now;
        t_.first_present_cpu_ms = process_cpu_ms();
      }
      // A gap that spans a scene change goes whole to the scene current at this present.
      const double gap = std::chrono::duration<double, std::micro>(now - last_).count();
      t_.gaps_us.push_back(gap);
      t_.scene_gaps_us[scene_].push_back(gap);
      ++t_.presents[scene_];
      // The reading predates the bookkeeping above, whose cost therefore falls into the next gap.
      last_ = now;
    }
    HeadlessHost::shown(d, c);
  }
  void scene_begins(SceneId id) override {
    scene_ = static_cast<std::size_t>(id);
    t_.scenes.begins(id, ms_between(t_.start, Clock::now()));
  }
  void show_ended(const Display&) override {
    t_.end = Clock::now();
    t_.scenes.ended(ms_between(t_.start, t_.end));
  }

 private:
  RunTimes& t_;
  std::size_t scene_ = 0;
  Clock::time_point last_;
};

// Nearest rank on a sorted copy, for p from 0 to 1; empty input gives 0. With 5 values and p =
// 0.5, k = 0.5 * 4 + 0.5 = 2.5, cut to 2, the middle one.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(k, v.size() - 1)];
}

}  // namespace

int run_bench(const Options& opt, std::FILE* out) {
  const double cpu_at_entry = process_cpu_ms();
  // Sized once, because each host holds a reference to its element.
  std::vector<RunTimes> runs(kRuns);
  for (auto& r : runs) {
    r.start = Clock::now();
    BenchHost host(opt.keys, r);
    auto show = std::make_unique<Show>(host);
    show->run();
  }

  std::fprintf(out, "afterglow --bench: the show played %d times headless and unpaced; medians of the runs\n", kRuns);
  std::fprintf(out, "%-12s %9s %9s %12s %12s %12s\n", "scene", "wall ms", "presents", "presents/s", "gap p50 us",
               "gap p99 us");
  for (std::size_t s = 0; s < kSceneCount; ++s) {
    // Every run gets the same keys, so the first decides which scenes are listed.
    if (!runs[0].scenes.played(s)) continue;
    std::vector<double> ms;
    std::vector<double> gaps;
    for (const auto& r : runs) {
      ms.push_back(r.scenes.scene_ms(s));
      gaps.insert(gaps.end(), r.scene_gaps_us[s].begin(), r.scene_gaps_us[s].end());
    }
    const double wall = median(ms);
    const unsigned presents = runs[0].presents[s];
    // The rate divides by seconds: 120 presents in 2 ms print as 60000, and a wall time of 0
    // prints 0.
    std::fprintf(out, "%-12s %9.2f %9u %12.0f %12.1f %12.1f\n", std::string(scene_name(static_cast<SceneId>(s))).c_str(),
                 wall, presents, wall > 0 ? presents / (wall / 1e3) : 0.0, percentile(gaps, 0.5),
                 percentile(gaps, 0.99));
  }
  std::vector<double> whole;
  std::vector<double> gaps;
  unsigned presents = 0;
  for (const auto& r : runs) {
    whole.push_back(ms_between(r.start, r.end));
    gaps.insert(gaps.end(), r.gaps_us.begin(), r.gaps_us.end());
  }
  for (unsigned p : runs[0].presents) presents += p;
  const double wall = median(whole);
  std::fprintf(out, "%-12s %9.2f %9u %12.0f %12.1f %12.1f\n", "whole show", wall, presents,
               wall > 0 ? presents / (wall / 1e3) : 0.0, percentile(gaps, 0.5), percentile(gaps, 0.99));
  // With p = 1.0 the rank lands on the last sorted value, the largest gap.
  std::fprintf(out, "whole show: min %.2f ms, max %.2f ms; work before one present: max %.1f us\n",
               *std::min_element(whole.begin(), whole.end()), *std::max_element(whole.begin(), whole.end()),
               percentile(gaps, 1.0));
  // Process CPU time keeps growing across runs, so only the first run's reading is free of earlier
  // shows.
  const RunTimes& first = runs[0];
  if (first.any_present)
    std::fprintf(out,
                 "first present: %.2f ms after the show was set up (first run); process CPU time until then "
                 "%.2f ms, of which %.2f ms before the bench began (loading and start-up)\n",
                 ms_between(first.start, first.first_present), first.first_present_cpu_ms, cpu_at_entry);
  return 0;
}

}  // namespace ag
