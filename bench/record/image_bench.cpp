// Colour conversion for video: the scan-line image scaled to the output
// size as BT.709 YUV 4:2:0 (pixels_per_second of output), the whole
// picture and, as the segments' frames mostly are, a picture of which a
// tenth of the scan lines changed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "record/image.h"

namespace ag {
namespace {

void convert(benchmark::State& state, bool only_changes) {
  const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
  const PictureLayout layout(w, h);
  YuvConverter yuv(layout);
  std::vector<u8> y(static_cast<std::size_t>(w * h)), cb(y.size() / 4), cr(y.size() / 4);
  auto a = std::make_unique<ScanlineImage>(), b = std::make_unique<ScanlineImage>();
  for (std::size_t i = 0; i < a->size(); ++i) (*a)[i] = (*b)[i] = 0x030507u * static_cast<u32>((i / 3) % 61);
  for (std::size_t i = 0; i < a->size() / 10; ++i) (*b)[i] ^= 0x102030u;
  bool flip = false;
  yuv.convert(*a, y.data(), w, cb.data(), w / 2, cr.data(), w / 2);
  for (auto _ : state) {
    flip = !flip;
    yuv.convert(flip ? *b : *a, y.data(), w, cb.data(), w / 2, cr.data(), w / 2, only_changes);
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["pixels_per_second"] =
      benchmark::Counter(static_cast<double>(w) * h, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_YuvConvertWhole(benchmark::State& state) { convert(state, false); }
void BM_YuvConvertChangedLines(benchmark::State& state) { convert(state, true); }

BENCHMARK(BM_YuvConvertWhole)->Arg(960)->Arg(2880);
BENCHMARK(BM_YuvConvertChangedLines)->Arg(960)->Arg(2880);

}  // namespace
}  // namespace ag
