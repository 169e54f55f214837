// Speed of the effects that run every frame: the heat filter over a whole
// page and over the Bolts band, and the generator.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "effects/effects.h"

namespace {

std::unique_ptr<ag::Page> noisy_page() {
  auto page = std::make_unique<ag::Page>();
  std::mt19937 rng(7);
  for (auto& b : page->bytes()) b = static_cast<ag::u8>(rng());
  return page;
}

void run_diffuse(benchmark::State& state, ag::u16 heat_start, ag::u16 work_count, ag::u8 hot_rows_off) {
  auto db = std::make_unique<ag::DataBlock>();
  auto page = noisy_page();
  db->heat_start() = heat_start;
  db->hot_rows_off() = hot_rows_off;
  const std::int64_t cells = work_count == 0 ? 65536 : work_count;
  for (auto _ : state) {
    db->work_count() = work_count;
    ag::diffuse(*db, *page);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * cells);
  state.SetBytesProcessed(state.iterations() * cells);
}

// Spiral and NoiseReveal: work_count left 0, hot rows off, 65536 cells.
void BM_DiffuseWholePage(benchmark::State& state) { run_diffuse(state, 16000, 0, 1); }
BENCHMARK(BM_DiffuseWholePage);

// Bolts: rows 2..199 between two hot rows.
void BM_DiffuseBoltsBand(benchmark::State& state) { run_diffuse(state, 320, 63360, 0); }
BENCHMARK(BM_DiffuseBoltsBand);

void BM_SampleRandom(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  for (auto _ : state) benchmark::DoNotOptimize(ag::sample_random(*db));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleRandom);

}  // namespace
