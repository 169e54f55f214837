// Nearest-neighbour scaling of the 320 x 400 scan-line image, which the
// window does for every changed picture when it draws without a GPU, and
// the recorder and screenshots for every frame they keep.
#include <benchmark/benchmark.h>

#include <vector>

#include "picture/layout.h"

namespace {

void BM_ScalePicture(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<ag::u32> in(ag::kScanlinePixels);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<ag::u32>(i * 2654435761u);
  const ag::PictureLayout layout(w, h);
  std::vector<ag::u32> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto _ : state) {
    layout.scale(std::span<const ag::u32, ag::kScanlinePixels>(in.data(), in.size()), out.data(), w, ag::u32{0});
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
// The default window, a letterboxed wide one, full HD, and one that is no
// whole multiple of the picture.
BENCHMARK(BM_ScalePicture)->Args({960, 720})->Args({1280, 720})->Args({1920, 1080})->Args({1000, 750});

}  // namespace
