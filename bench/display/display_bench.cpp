// Speed of the whole-page moves that every frame makes: present (BackPage to
// the screen), clear_page and copy_page, 64000 bytes each.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/display.h"
#include "display/page.h"

namespace {

void BM_Present(benchmark::State& state) {
  auto page = std::make_unique<ag::Page>();
  auto display = std::make_unique<ag::Display>();
  page->bytes().fill(7);
  for (auto _ : state) {
    display->present(*page);
    benchmark::DoNotOptimize(display->screen().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_Present);

void BM_ClearPage(benchmark::State& state) {
  auto page = std::make_unique<ag::Page>();
  for (auto _ : state) {
    page->clear_visible();
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_ClearPage);

void BM_CopyPage(benchmark::State& state) {
  auto from = std::make_unique<ag::Page>();
  auto to = std::make_unique<ag::Page>();
  from->bytes().fill(9);
  for (auto _ : state) {
    ag::copy_visible(*from, *to);
    benchmark::DoNotOptimize(to->data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_CopyPage);

}  // namespace
