// Speed of the whole-page moves that every frame makes: present (BackPage to
// the screen), present_and_clear, clear_page and copy_page, 64000 bytes each; and of telling
// whether two display states draw alike, which a recording asks at every
// change (pixels per second: the 64000 of the screen).
#include <benchmark/benchmark.h>

#include <bitset>
#include <array>
#include <memory>
#include <span>
#include <vector>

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

// A frame's end in Terrain and Globe: the picture shown and the page
// cleared for the next, as a present and a clear, and as the trade of bytes
// that replaces them (bytes: the 64000 of the picture).
template <bool kTrade>
void BM_PresentThenClear(benchmark::State& state) {
  auto page = std::make_unique<ag::Page>();
  auto display = std::make_unique<ag::Display>();
  for (auto _ : state) {
    page->data()[123] = 7;
    if constexpr (kTrade) {
      display->present_and_clear(*page);
    } else {
      display->present(*page);
      page->clear_visible();
    }
    benchmark::DoNotOptimize(display->screen().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_PresentThenClear<false>)->Name("BM_PresentThenClear");
BENCHMARK(BM_PresentThenClear<true>)->Name("BM_PresentAndClear");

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

// Two states of the same screen: 0, the same palette (every row compared
// as bytes); 1, a palette step over a colour no pixel shows (every pixel
// looked up once); 2, the same as 1 the way it was told before, by drawing
// both pictures' 320 x 400 scan lines and comparing them.
void BM_SameScanlines(benchmark::State& state) {
  auto page = std::make_unique<ag::Page>();
  for (std::size_t i = 0; i < 64000; ++i) page->bytes()[i] = static_cast<ag::u8>(i % 200);
  std::array<ag::u8, 768> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<ag::u8>(i % 64);
  auto a = std::make_unique<ag::Display>();
  a->set_graphics_mode();
  a->set_palette(palette);
  a->present(*page);
  auto b = std::make_unique<ag::Display>(*a);
  if (state.range(0) > 0) {
    palette[3 * 250] ^= 1;
    b->set_palette(palette);
  }
  std::vector<ag::u32> lines_a(320 * ag::kScanLines), lines_b(lines_a.size());
  for (auto _ : state) {
    bool same = false;
    if (state.range(0) < 2) {
      same = ag::same_scanlines(*a, *b);
    } else {
      ag::render_scanlines(*a, std::span<ag::u32, 320 * ag::kScanLines>(lines_a.data(), lines_a.size()));
      ag::render_scanlines(*b, std::span<ag::u32, 320 * ag::kScanLines>(lines_b.data(), lines_b.size()));
      same = lines_a == lines_b;
    }
    benchmark::DoNotOptimize(same);
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_SameScanlines)->Arg(0)->Arg(1)->Arg(2);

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
