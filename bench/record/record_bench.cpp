// Recording the whole show: the speed is reported as x_real_time, virtual
// seconds of show recorded per second of wall time.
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
void record_show(benchmark::State& state, const std::string& file, unsigned width, unsigned height) {
  ScratchDir dir;
  double show_seconds = 0;
  for (auto _ : state) {
    Options o;
    o.mode = RunMode::Record;
    if (file.empty())
      o.frames_dir = dir.path + "/frames";
    else
      o.record_path = dir.path + "/" + file;
    o.width = width;
    o.height = height;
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
    std::filesystem::remove_all(o.frames_dir.empty() ? o.record_path : o.frames_dir);
  }
  state.counters["show_seconds"] = show_seconds / static_cast<double>(state.iterations());
  state.counters["x_real_time"] = benchmark::Counter(show_seconds, benchmark::Counter::kIsRate);
}

void BM_RecordShowMp4(benchmark::State& state) { record_show(state, "show.mp4", 960, 720); }
void BM_RecordShowWebm(benchmark::State& state) { record_show(state, "show.webm", 960, 720); }
void BM_RecordShowGif(benchmark::State& state) { record_show(state, "show.gif", 480, 360); }
void BM_RecordShowFrames(benchmark::State& state) { record_show(state, "", 0, 0); }

BENCHMARK(BM_RecordShowMp4)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowWebm)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowGif)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RecordShowFrames)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
}  // namespace ag
