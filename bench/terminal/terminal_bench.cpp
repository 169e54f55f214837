// Speed of the terminal frontend's drawing: one picture through chafa into
// half-block cells and the cell writer's update, for the Bolts scene (the
// glow changes almost every cell every frame) at typical terminal sizes.
// The bytes each frame sends are reported as a counter.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/show.h"
#include "terminal/picture.h"
#include "terminal/screen.h"

namespace ag {
namespace {

// Keeps the scan-line images of the first presents of the show.
class Grab final : public Host {
 public:
  explicit Grab(std::size_t count) : count_(count) {}
  void shown(const Display& d, DisplayObserver::Change c) override {
    if (c != DisplayObserver::Change::Present) return;
    frames.emplace_back(static_cast<std::size_t>(kWidth) * kScanLines);
    render_scanlines(d, std::span<u32, static_cast<std::size_t>(kWidth) * kScanLines>(frames.back().data(),
                                                                                       frames.back().size()));
    if (frames.size() >= count_) throw Interrupted{0};
  }
  std::vector<std::vector<u32>> frames;

 private:
  std::size_t count_;
};

const std::vector<std::vector<u32>>& bolts_frames() {
  static const auto frames = [] {
    Grab grab(60);
    try {
      Show(grab).run();
    } catch (const Interrupted&) {
    }
    return grab.frames;
  }();
  return frames;
}

void draw_frames(benchmark::State& state, int cols, int rows, int tolerance) {
  const auto& frames = bolts_frames();
  if (frames.size() < 2) {
    state.SkipWithError("the show presents too few frames");
    return;
  }
  const CellBox box = fit_picture(cols, rows, 2.0);
  PictureConverter converter(TerminalKind::Symbols);
  converter.configure(box.cols, box.rows, 10, 20);
  CellWriter writer;
  writer.set_tolerance(tolerance);
  writer.reset(box, cols);
  std::vector<Cell> cells;
  std::string out;
  std::size_t i = 0, bytes = 0, drawn = 0;
  // Past the first frame, which draws every cell.
  converter.to_cells(frames[i++], cells);
  writer.update(cells, out);
  for (auto _ : state) {
    if (i == frames.size()) i = 1;
    out.clear();
    converter.to_cells(frames[i++], cells);
    writer.update(cells, out);
    bytes += out.size();
    ++drawn;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(drawn));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
}

void BM_TerminalBolts80x25(benchmark::State& s) { draw_frames(s, 80, 25, 8); }
void BM_TerminalBolts80x25Exact(benchmark::State& s) { draw_frames(s, 80, 25, 0); }
void BM_TerminalBolts200x60(benchmark::State& s) { draw_frames(s, 200, 60, 8); }
BENCHMARK(BM_TerminalBolts80x25);
BENCHMARK(BM_TerminalBolts80x25Exact);
BENCHMARK(BM_TerminalBolts200x60);

void BM_TerminalSixels80x25(benchmark::State& state) {
  const auto& frames = bolts_frames();
  if (frames.empty()) {
    state.SkipWithError("the show presents no frames");
    return;
  }
  PictureConverter converter(TerminalKind::Sixels);
  converter.configure(64, 24, 10, 20);
  std::string out;
  std::size_t i = 0, bytes = 0, drawn = 0;
  for (auto _ : state) {
    if (i == frames.size()) i = 0;
    converter.to_graphics(frames[i++], out);
    bytes += out.size();
    ++drawn;
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(drawn));
}
BENCHMARK(BM_TerminalSixels80x25);

}  // namespace
}  // namespace ag
