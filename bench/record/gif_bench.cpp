// The GIF's routines one by one: choosing the whole show's colour table
// (frames_per_second: frames of needed colours weighed), coding one frame
// of what changed (pixels_per_second of its rectangle, the LZW coder's
// tries and its look-ahead parse included), the LZW coder alone, greedy
// and looking ahead, on a frame's entries with unchanged pixels free
// (pixels_per_second), and the survey of a frame (pixels_per_second).
#include <benchmark/benchmark.h>

#include <memory>

#include "record/gif_frame.h"
#include "record/gif_lzw.h"
#include "record/gif_palette.h"

namespace ag {
namespace {

// A picture like the show's: a few dozen colours in bands and blocks.
GifCanvas picture(int w, int h, u32 shift) {
  GifCanvas c(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const u32 band = static_cast<u32>((x / 7 + y / 5 + (x * y) / 97) % 48);
      c[static_cast<std::size_t>(y * w + x)] = 0x030507u * (band + shift);
    }
  return c;
}

void BM_GifPaletteChoice(benchmark::State& state) {
  // 1500 frames of 64 colours drifting as a palette fades, as the show's.
  std::vector<GifFrameColours> frames;
  for (u32 f = 0; f < 1500; ++f) {
    GifFrameColours frame;
    for (u32 c = 0; c < 64; ++c) frame.colours.push_back(0x010101u * ((c * 3 + f / 8) % 250) + (f / 200));
    frame.pixels = 20000 + 97 * (f % 13);
    frames.push_back(std::move(frame));
  }
  for (auto _ : state) benchmark::DoNotOptimize(choose_global_colours(frames));
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GifFrame(benchmark::State& state) {
  constexpr int w = 480, h = 360;
  const GifCanvas before = picture(w, h, 0);
  GifCanvas after = before;
  // A third of the picture changes.
  const GifCanvas moved = picture(w, h, 1);
  for (int y = 100; y < 220; ++y)
    for (int x = 0; x < w; ++x) after[static_cast<std::size_t>(y * w + x)] = moved[static_cast<std::size_t>(y * w + x)];
  GifColours global{};
  for (u32 i = 0; i < 49; ++i) global[i] = 0x030507u * i;
  for (auto _ : state) benchmark::DoNotOptimize(gif_frame(&before, after, w, h, global, 2));
  state.counters["pixels_per_second"] = benchmark::Counter(w * 120.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Entries as a frame of the show codes them: bands of a few dozen entries,
// and runs of unchanged pixels (free, the transparent entry 0 or their
// own) between the changed ones.
void BM_GifLzw(benchmark::State& state) {
  constexpr int w = 480, h = 360;
  const GifCanvas c = picture(w, h, 0);
  std::vector<u8> pixels(c.size()), free(c.size());
  for (std::size_t i = 0; i < c.size(); ++i) {
    pixels[i] = static_cast<u8>(1 + (c[i] / 0x030507u) % 48);
    const std::size_t x = i % w, y = i / w;
    free[i] = (x / 40 + y / 30) % 3 == 0 || (x * 7 + y * 3) % 11 == 0;
  }
  const GifLzwPixels in{pixels.data(), free.data(), pixels.size(), w, 0};
  GifLzw lzw;
  std::vector<u8> out;
  for (auto _ : state) {
    out.clear();
    lzw.code(in, FreePixels::ColourInShortGaps, 6, static_cast<int>(state.range(0)), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pixels_per_second"] =
      benchmark::Counter(static_cast<double>(w * h), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_GifSurvey(benchmark::State& state) {
  const PictureLayout layout(480, 360);
  auto a = std::make_unique<ScanlineImage>(), b = std::make_unique<ScanlineImage>();
  for (std::size_t i = 0; i < a->size(); ++i) {
    (*a)[i] = 0x030507u * static_cast<u32>(i % 61);
    (*b)[i] = 0x030507u * static_cast<u32>((i / 3) % 61);
  }
  for (auto _ : state) {
    GifColourSurvey survey(layout);
    for (int f = 0; f < 32; ++f) survey.add(f % 2 ? *a : *b, false, 2);
    benchmark::DoNotOptimize(survey.frames());
  }
  state.counters["pixels_per_second"] =
      benchmark::Counter(32.0 * kScanlinePixels, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_GifPaletteChoice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifFrame)->Unit(benchmark::kMillisecond);
// 0: greedy; 2: looking ahead, as the recorder codes its frames.
BENCHMARK(BM_GifLzw)->Arg(0)->Arg(kGifLookaheadLengths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifSurvey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ag
