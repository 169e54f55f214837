// Speed of the show as a whole and of each scene, headless and unpaced: the
// work of composing every frame, with no frontend behind the host. Also the
// start-up cost of building the data block, the per-frame cost of the frame
// loop itself, and what the trace's checksums add.
//
// Each scene starts from the machine state the scenes before it hand on
// (taken once, outside the timing), so it runs exactly the work it does in
// the played show.
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "driver/show.h"

namespace ag {
namespace {

// Takes nothing, shows nothing: the show's own work only.
class QuietHost final : public Host {};

// The state at the start of scene `id`, as Show::run hands it on.
std::unique_ptr<Machine> state_before(Show& show, SceneId id) {
  show.display().set_graphics_mode();
  show.display().set_palette(palette_in(show.db(), at::palette_bolts));
  for (int s = 0; s < static_cast<int>(id); ++s) show.play_scene(static_cast<SceneId>(s));
  return std::make_unique<Machine>(show.machine());
}

void run_scene(benchmark::State& state, SceneId id) {
  QuietHost host;
  auto show = std::make_unique<Show>(host);
  const auto start = state_before(*show, id);
  unsigned presents = 0;
  for (auto _ : state) {
    state.PauseTiming();
    show->machine() = *start;
    const unsigned before = show->presents();
    state.ResumeTiming();
    show->play_scene(id);
    presents += show->presents() - before;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(presents);  // presents per second
}

BENCHMARK_CAPTURE(run_scene, Bolts, SceneId::Bolts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_scene, Terrain, SceneId::Terrain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_scene, Globe, SceneId::Globe)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_scene, CardFlip, SceneId::CardFlip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_scene, Drift, SceneId::Drift)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_scene, Spiral, SceneId::Spiral)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_scene, NoiseReveal, SceneId::NoiseReveal)->Unit(benchmark::kMillisecond);

// The whole show from a freshly built machine, as `afterglow --headless`
// plays it without a trace.
void BM_WholeShow(benchmark::State& state) {
  unsigned presents = 0;
  for (auto _ : state) {
    QuietHost host;
    auto show = std::make_unique<Show>(host);
    show->run();
    presents += show->presents();
  }
  state.SetItemsProcessed(presents);
}
BENCHMARK(BM_WholeShow)->Unit(benchmark::kMillisecond);

// The same with a trace sink: every present then checksums the screen and
// the palette, every scene end the block and both pages.
void BM_WholeShowTraced(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    QuietHost host;
    auto show = std::make_unique<Show>(host, [&bytes](std::string_view line) { bytes += line.size(); });
    show->run();
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_WholeShowTraced)->Unit(benchmark::kMillisecond);

// Start-up: the data block with its stored image, built before the first
// frame can be composed.
void BM_DataBlockStored(benchmark::State& state) {
  for (auto _ : state) {
    auto db = std::make_unique<DataBlock>(DataBlock::stored());
    benchmark::DoNotOptimize(db->bytes().data());
  }
}
BENCHMARK(BM_DataBlockStored)->Unit(benchmark::kMicrosecond);

// The frame loop with an empty body: the std::function call, the Esc poll
// through the observer and host, and the countdown, per frame.
void BM_FrameLoopOverhead(benchmark::State& state) {
  QuietHost host;
  auto show = std::make_unique<Show>(host);
  constexpr u16 kFrames = 10000;
  unsigned bodies = 0;
  for (auto _ : state) {
    show->db().frame_counter() = kFrames;
    show->frame_loop([&bodies] { ++bodies; });
  }
  benchmark::DoNotOptimize(bodies);
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FrameLoopOverhead);

}  // namespace
}  // namespace ag
