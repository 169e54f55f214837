// Speed of the effects that run every frame: the heat filter over a whole
// page and over the Bolts and Terrain bands, the generator, the blits and
// overlays, the card-flip frame and the picture loader.
#include <benchmark/benchmark.h>

#include <bitset>

#include <memory>
#include <random>

#include "data/assets.h"
#include "data/picture.h"
#include "effects/diffuse_kernels.h"
#include "effects/effects.h"

namespace {

std::unique_ptr<ag::Page> noisy_page() {
  auto page = std::make_unique<ag::Page>();
  std::mt19937 rng(7);
  for (auto& b : page->bytes()) b = static_cast<ag::u8>(rng());
  return page;
}

void run_diffuse(benchmark::State& state, ag::u16 heat_start, ag::u16 work_count, ag::u8 hot_rows_off,
                 ag::DiffuseKernel kernel = ag::DiffuseKernel::Best, bool cold = false) {
  auto db = std::make_unique<ag::DataBlock>();
  auto page = cold ? std::make_unique<ag::Page>() : noisy_page();
  db->heat_start() = heat_start;
  db->hot_rows_off() = hot_rows_off;
  const std::int64_t cells = work_count == 0 ? 65536 : work_count;
  for (auto _ : state) {
    db->work_count() = work_count;
    ag::diffuse_with(*db, *page, kernel);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * cells);
  state.SetBytesProcessed(state.iterations() * cells);
}

// The Bolts band over a page that starts cold: the hot rows' heat spreads
// a few rows and dies out, and most wide steps find nothing to do, as half
// of the show's do.
void BM_DiffuseBoltsBandMostlyCold(benchmark::State& state, ag::DiffuseKernel kernel) {
  if (!ag::diffuse_kernel_available(kernel)) {
    state.SkipWithError("this processor lacks this loop");
    return;
  }
  run_diffuse(state, 320, 63360, 0, kernel, true);
}
BENCHMARK_CAPTURE(BM_DiffuseBoltsBandMostlyCold, Best, ag::DiffuseKernel::Best);
BENCHMARK_CAPTURE(BM_DiffuseBoltsBandMostlyCold, Serial, ag::DiffuseKernel::Scalar);
BENCHMARK_CAPTURE(BM_DiffuseBoltsBandMostlyCold, Avx2, ag::DiffuseKernel::Avx2);

// Spiral and NoiseReveal: work_count left 0, hot rows off, 65536 cells.
void BM_DiffuseWholePage(benchmark::State& state) { run_diffuse(state, 16000, 0, 1); }
BENCHMARK(BM_DiffuseWholePage);

// The same with each inner loop (items/s are cells per second); a loop
// that this build or processor lacks is skipped.
void BM_DiffuseWholePageKernel(benchmark::State& state, ag::DiffuseKernel kernel) {
  if (!ag::diffuse_kernel_available(kernel)) {
    state.SkipWithError("not available in this build or on this processor");
    return;
  }
  run_diffuse(state, 16000, 0, 1, kernel);
}
BENCHMARK_CAPTURE(BM_DiffuseWholePageKernel, Serial, ag::DiffuseKernel::Scalar);
BENCHMARK_CAPTURE(BM_DiffuseWholePageKernel, Avx2, ag::DiffuseKernel::Avx2);
BENCHMARK_CAPTURE(BM_DiffuseWholePageKernel, Avx512, ag::DiffuseKernel::Avx512);
BENCHMARK_CAPTURE(BM_DiffuseWholePageKernel, Simd128, ag::DiffuseKernel::Simd128);

// Bolts: rows 2..199 between two hot rows.
void BM_DiffuseBoltsBand(benchmark::State& state) { run_diffuse(state, 320, 63360, 0); }
BENCHMARK(BM_DiffuseBoltsBand);

// Terrain: 75 rows between hot rows, the band at its lowest turn.
void BM_DiffuseTerrainBand(benchmark::State& state) { run_diffuse(state, 39360, 24000, 0); }
BENCHMARK(BM_DiffuseTerrainBand);

// A short run that starts part-way through a row and wraps past the page's end.
void BM_DiffuseWrappedRun(benchmark::State& state) { run_diffuse(state, 65000, 2000, 0); }
BENCHMARK(BM_DiffuseWrappedRun);

void BM_SampleRandom(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  for (auto _ : state) benchmark::DoNotOptimize(ag::sample_random(*db));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleRandom);

// A bolt's worth of generator calls in one run, the state kept between them;
// calls/s.
void BM_SampleRandomRun(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  auto page = std::make_unique<ag::Page>();
  for (auto _ : state) {
    ag::u16 o = 0;
    ag::sample_random_run(*db, 1600, [&](ag::u16 r) {
      o = static_cast<ag::u16>(o + 320 + 2 * (r & 1) - 1);
      (*page)[o] = 255;
    });
    benchmark::ClobberMemory();
  }
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(1600 * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleRandomRun);

void BM_DrawSidebar(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  auto page = noisy_page();
  for (auto _ : state) {
    ag::draw_sidebar(*db, *page);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawSidebar);

void BM_OverlayTitle(benchmark::State& state) {
  auto page = noisy_page();
  for (auto _ : state) {
    ag::overlay_title(*page);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 48000);
}
BENCHMARK(BM_OverlayTitle);

// The Drift scene's sprite, on the screen and wrapped over the page's end.
void BM_BlitSprite(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  auto page = noisy_page();
  db->x1() = static_cast<ag::i16>(state.range(0));
  db->y1() = static_cast<ag::i16>(state.range(1));
  for (auto _ : state) {
    ag::blit_sprite(*db, *page);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 6000);
}
BENCHMARK(BM_BlitSprite)->Args({60, 70})->Args({250, 180});

// One card-flip frame at the given width: present, clear, edge walk, warp.
void BM_FlipFrame(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  auto page = noisy_page();
  auto display = std::make_unique<ag::Display>();
  db->x1() = 0;
  db->y1() = 0;
  db->y2() = 125;
  db->x2() = static_cast<ag::i16>(state.range(0));
  for (auto _ : state) {
    ag::flip_frame(*db, *page, *display);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FlipFrame)->Arg(124)->Arg(2);

// The same frame as the CardFlip scene makes it after its first two: only
// the rows of the last two cards presented and those of the last cleared;
// frames/s beside BM_FlipFrame.
void BM_FlipFrameRows(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  auto page = std::make_unique<ag::Page>();
  auto display = std::make_unique<ag::Display>();
  db->x1() = 0;
  db->y1() = 0;
  db->y2() = 125;
  db->x2() = static_cast<ag::i16>(state.range(0));
  std::bitset<ag::kHeight> two_back;
  std::bitset<ag::kHeight> one_back;
  for (auto _ : state) {
    display->present_rows(*page, two_back | one_back);
    std::fill_n(page->data() + 100 * ag::kWidth, 100 * ag::kWidth, ag::u8{0});  // the card's rows
    two_back = one_back;
    one_back.reset();
    ag::draw_flip_picture(*db, *page, &one_back);
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlipFrameRows)->Arg(124)->Arg(2);

// The two stored pictures: the Drift backdrop and the NoiseReveal lettering.
void BM_DecodePicture(benchmark::State& state) {
  auto page = std::make_unique<ag::Page>();
  const auto store = ag::assets::picture_store();
  const auto source = state.range(0) == 0 ? store.first(ag::assets::kSecondPictureOffset)
                                          : store.subspan(ag::assets::kSecondPictureOffset);
  for (auto _ : state) {
    ag::decode_picture(source, *page);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_DecodePicture)->Arg(0)->Arg(1);

}  // namespace
