// Recording the whole show: the speed is reported as x_real_time, virtual
// seconds of show recorded per second of wall time, and the file's size as
// bytes. tools/record-bench.sh runs the same recordings through the
// command line and adds each one's peak memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/show.h"
#include "app/app.h"
#include "app/modules.h"

namespace ag {
namespace {

struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "afterglow-bench-XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Records the whole show with default pacing at `width` x `height` into
// `file` (or --frames when `file` is empty).
void record_show(benchmark::State& state, const std::string& file, unsigned width, unsigned height,
                 unsigned jobs = 0) {
  ScratchDir dir;
  double show_seconds = 0;
  double bytes = 0;
  for (auto _ : state) {
    Options o;
    o.mode = RunMode::Record;
    if (file.empty())
      o.frames_dir = dir.path + "/frames";
    else
      o.record_path = dir.path + "/" + file;
    o.width = width;
    o.height = height;
    o.jobs = jobs;
    std::string error;
    auto host = make_record_host(o, error);
    if (!host) {
      state.SkipWithError(error.c_str());
      return;
    }
    auto show = std::make_unique<Show>(*host);
    show->display().set_present_hold(present_hold_cycles(o.fps));
    show->run();
    show_seconds += show->display().seconds();
    show.reset();
    host.reset();
    if (!file.empty()) {
      std::error_code ec;
      bytes = static_cast<double>(std::filesystem::file_size(o.record_path, ec));
    }
    std::filesystem::remove_all(o.frames_dir.empty() ? o.record_path : o.frames_dir);
  }
  state.counters["show_seconds"] = show_seconds / static_cast<double>(state.iterations());
  state.counters["x_real_time"] = benchmark::Counter(show_seconds, benchmark::Counter::kIsRate);
  if (!file.empty()) state.counters["bytes"] = bytes;
}

void BM_RecordShowMp4(benchmark::State& state) { record_show(state, "show.mp4", 960, 720); }
void BM_RecordShowWebm(benchmark::State& state) { record_show(state, "show.webm", 960, 720); }
void BM_RecordShowMp4Large(benchmark::State& state) { record_show(state, "show.mp4", 1920, 1440); }
void BM_RecordShowWebmLarge(benchmark::State& state) { record_show(state, "show.webm", 1920, 1440); }
void BM_RecordShowGif(benchmark::State& state) { record_show(state, "show.gif", 480, 360); }
// One thread: what the GIF's frames cost without sharing them out.
void BM_RecordShowGifOneJob(benchmark::State& state) { record_show(state, "show.gif", 480, 360, 1); }
void BM_RecordShowGifLarge(benchmark::State& state) { record_show(state, "show.gif", 960, 720); }
void BM_RecordShowFrames(benchmark::State& state) { record_show(state, "", 0, 0); }

BENCHMARK(BM_RecordShowMp4)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowWebm)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowMp4Large)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowWebmLarge)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowGif)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowGifOneJob)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowGifLarge)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowFrames)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
}  // namespace ag
