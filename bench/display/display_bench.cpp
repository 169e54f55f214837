// Speed of the whole-page moves that every frame makes: present (BackPage to
// the screen), clear_page and copy_page, 64000 bytes each.
#include <benchmark/benchmark.h>

#include <bitset>
#include <memory>

#include "display/display.h"
#include "display/page.h"
#include "effects/effects.h"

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

// The Drift scene's frame as it moves pages now: the last sprite's area
// taken back from the picture, the sprite drawn one step on, and only the
// rows of the two sprites presented; frames/s beside BM_CopyPage plus
// BM_Present, the whole-page moves it replaces.
void BM_DriftFrameMoves(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  auto picture = std::make_unique<ag::Page>();
  auto back = std::make_unique<ag::Page>();
  auto display = std::make_unique<ag::Display>();
  picture->bytes().fill(35);
  db->x1() = 60;
  db->y1() = 70;
  ag::blit_sprite(*db, *back);
  ag::u16 last = ag::sprite_offset(*db);
  int step = 1;
  for (auto _ : state) {
    ag::restore_sprite_area(*picture, *back, last);
    db->x1() = static_cast<ag::i16>(db->x1() + step);
    db->y1() = static_cast<ag::i16>(db->y1() + step);
    if (db->y1() > 130 || db->y1() < 10) step = -step;
    ag::blit_sprite(*db, *back);
    const ag::u16 now = ag::sprite_offset(*db);
    std::bitset<ag::kHeight> rows;
    ag::mark_sprite_rows(rows, last);
    ag::mark_sprite_rows(rows, now);
    display->present_rows(*back, rows);
    last = now;
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DriftFrameMoves);

}  // namespace
