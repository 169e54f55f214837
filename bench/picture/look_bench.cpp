// The looks, as the window pays for them: a picture of the show in which
// every line changed (the scenes redraw the whole screen each frame) drawn
// at the window's size. The window's budget at 960 x 720 with crt is about
// 1 ms a picture (5 % of a core at the show's 30-odd pictures a second).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "driver/show.h"
#include "picture/look.h"

namespace {

using namespace ag;

// Two pictures of the show a few presents apart, to alternate between.
const std::array<ScanlineImage, 2>& frames() {
  static const std::unique_ptr<std::array<ScanlineImage, 2>> pictures = [] {
    struct Capture : Host {
      std::unique_ptr<std::array<ScanlineImage, 2>> lines = std::make_unique<std::array<ScanlineImage, 2>>();
      int n = 0;
      void shown(const Display& d, DisplayObserver::Change c) override {
        if (c != DisplayObserver::Change::Present) return;
        ++n;
        if (n == 300) render_scanlines(d, (*lines)[0]);
        if (n == 303) {
          render_scanlines(d, (*lines)[1]);
          throw Interrupted{0};
        }
      }
    } capture;
    Show show(capture);
    try {
      show.run();
    } catch (const Interrupted&) {
    }
    return std::move(capture.lines);
  }();
  return *pictures;
}

void BM_Look(benchmark::State& state) {
  const auto look = static_cast<Look>(state.range(0));
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  const auto& pictures = frames();
  LookRenderer renderer(look, w, h);
  std::vector<u32> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  renderer.draw(pictures[0], out.data(), w);
  std::size_t i = 0;
  for (auto _ : state) {
    i ^= 1;
    const auto [y0, y1] = renderer.update(pictures[i]);
    renderer.draw_rows(pictures[i], out.data(), w, y0, y1);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
  state.SetLabel(std::string(look_name(look)));
}
BENCHMARK(BM_Look)
    ->Args({0, 960, 720})
    ->Args({1, 960, 720})
    ->Args({2, 960, 720})
    ->Args({2, 1600, 1200})
    ->Args({2, 1000, 750})
    ->Unit(benchmark::kMillisecond);

}  // namespace
