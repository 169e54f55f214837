// The looks, as the window pays for them: sixteen pictures of the show in a
// row (then back to the first), each drawn at the window's size after the
// one before, only its changed rows as the window does. The window's budget
// at 960 x 720 with crt is about 1 ms a picture (5 % of a core at the
// show's 30-odd pictures a second).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "driver/show.h"
#include "picture/look.h"

namespace {

using namespace ag;

constexpr int kPictures = 16;

// Presents first .. first + 15 of the show.
const std::vector<ScanlineImage>& pictures(int first) {
  static std::vector<std::pair<int, std::unique_ptr<std::vector<ScanlineImage>>>> kept;
  for (const auto& [at, p] : kept)
    if (at == first) return *p;
  struct Capture : Host {
    std::unique_ptr<std::vector<ScanlineImage>> lines = std::make_unique<std::vector<ScanlineImage>>();
    int first = 0, n = 0;
    void shown(const Display& d, DisplayObserver::Change c) override {
      if (c != DisplayObserver::Change::Present || ++n < first) return;
      lines->emplace_back();
      render_scanlines(d, lines->back());
      if (static_cast<int>(lines->size()) == kPictures) throw Interrupted{0};
    }
  } capture;
  capture.first = first;
  Show show(capture);
  try {
    show.run();
  } catch (const Interrupted&) {
  }
  kept.emplace_back(first, std::move(capture.lines));
  return *kept.back().second;
}

void BM_Look(benchmark::State& state) {
  const auto look = static_cast<Look>(state.range(0));
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  const auto& in = pictures(static_cast<int>(state.range(3)));
  LookRenderer renderer(look, w, h);
  std::vector<u32> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  renderer.draw(in[0], out.data(), w);
  std::size_t i = 0;
  for (auto _ : state) {
    i = (i + 1) % in.size();
    renderer.update(in[i]);
    for (const auto& [from, to] : renderer.changed_rows()) renderer.draw_rows(in[i], out.data(), w, from, to);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
  state.SetLabel(std::string(look_name(look)) + (state.range(3) < 500 ? " globe" : " drift"));
}
// Globe (presents 300 on) and Drift (700 on).
BENCHMARK(BM_Look)
    ->Args({0, 960, 720, 700})
    ->Args({1, 960, 720, 700})
    ->Args({2, 960, 720, 700})
    ->Args({2, 960, 720, 300})
    ->Args({2, 1600, 1200, 700})
    ->Args({2, 1000, 750, 700})
    ->Unit(benchmark::kMillisecond);

}  // namespace
