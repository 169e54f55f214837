#pragma once
// The cases every inner loop of the heat filter is held against the filter
// written out cell by cell: by the native tests (diffuse_kernels_test.cpp)
// and, for the WebAssembly loop, by tests/web/diffuse_kernels_main.cpp run
// in node. A wide loop starts each stretch with a few serial cells, goes
// eight, sixteen or 64 cells at a time and ends with the remainder one by
// one, so the runs put stretch lengths on each side of those steps, start
// them in every piece of the page (upper row wrapped, nothing wrapped,
// lower row wrapped, the last offset alone), wrap them past 65535, give
// work_count 0 (65536 cells) and cross into the tail; the pages hold random
// bytes, the largest values, where the weighted sums are largest, and
// sparse heat on a cold page, where wide steps may have nothing to do.
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/diffuse_kernels.h"
#include "effects_fixture.h"

namespace ag::effects_test {

struct RunCase {
  int heat_start, work_count, hot_rows_off;
};

// Stretch lengths 15..17, 23..25 and 67..69 (one short of, exactly, one
// past the lead-in plus one wide step of eight, sixteen and 64 cells),
// 39..41 and 131..133 (a second step), a row, rows and whole pages,
// starting in each piece and crossing from one into the next.
inline const RunCase kRuns[] = {
    {1000, 15, 1},    {1000, 16, 1},    {1000, 17, 1},    {1000, 23, 1},    {1000, 24, 1},
    {1000, 25, 1},    {1000, 39, 1},    {1000, 40, 1},    {1000, 41, 1},    {1000, 67, 1},
    {1000, 68, 1},    {1000, 69, 1},    {1000, 131, 1},   {1000, 132, 1},   {1000, 133, 0},
    {1000, 320, 1},   {1000, 321, 1},   {1000, 977, 0},   {5, 300, 1},      {5, 315, 1},
    {5, 316, 1},      {200, 190, 0},    {300, 40, 1},     {65200, 16, 1},   {65200, 40, 1},
    {65216, 200, 1},  {65216, 319, 1},  {65216, 320, 1},  {65216, 321, 1},  {65500, 100, 0},
    {65530, 17, 1},   {65535, 1, 1},    {65535, 30, 1},   {16000, 0, 1},    {16000, 0, 0},
    {0, 0, 1},        {320, 63360, 0},  {39360, 24000, 0}, {7680, 24000, 0}, {12345, 50001, 2},
    {64000, 1536, 1}, {64010, 2000, 0}, {100, 65535, 0},
};

inline std::string describe(const RunCase& r) {
  return "heat_start " + std::to_string(r.heat_start) + " work_count " + std::to_string(r.work_count) +
         " hot_rows_off " + std::to_string(r.hot_rows_off);
}

inline int first_difference(const Page& a, const Page& b) {
  for (int o = 0; o < 65536; ++o)
    if (a[static_cast<u16>(o)] != b[static_cast<u16>(o)]) return o;
  return -1;
}

// Runs `run` on a copy of `page` with `kernel` and with the reference;
// an empty string when the pages and the data blocks come out the same,
// else what differs first.
inline std::string kernel_difference(DiffuseKernel kernel, const RunCase& run, const Page& page) {
  auto got = copy_of(page);
  auto want = copy_of(page);
  auto db = zero_block();
  db->heat_start() = static_cast<u16>(run.heat_start);
  db->work_count() = static_cast<u16>(run.work_count);
  db->hot_rows_off() = static_cast<u8>(run.hot_rows_off);
  auto want_db = std::make_unique<DataBlock>(*db);
  diffuse_with(*db, *got, kernel);
  reference_diffuse(*want_db, *want);
  if (db->bytes() != want_db->bytes()) return describe(run) + ": the data block differs";
  const int o = first_difference(*got, *want);
  if (o >= 0) return describe(run) + ": the page differs first at offset " + std::to_string(o);
  return "";
}

// Bright rows over a dark page: long carries through the chain.
inline std::unique_ptr<Page> banded_page() {
  auto bands = filled_page(0);
  for (int o = 0; o < 65536; ++o)
    if ((o / 320) % 3 != 2) (*bands)[static_cast<u16>(o)] = static_cast<u8>(255 - (o % 7));
  return bands;
}

// Mostly cold (0), as half of the show's cells are, with specks and short
// bursts of heat: wide steps with no heat around them come right after and
// before warm ones, and the values entering them die out through 3, 2 and
// 1 or stay at 4 and more.
inline std::unique_ptr<Page> cold_page(unsigned seed) {
  std::mt19937 rng(seed);
  auto page = filled_page(0);
  static constexpr u8 kSpecks[] = {1, 2, 3, 4, 5, 12, 13, 16, 17, 64, 200, 255};
  for (int i = 0; i < 700; ++i) (*page)[static_cast<u16>(rng())] = kSpecks[rng() % std::size(kSpecks)];
  for (int i = 0; i < 40; ++i) {
    const u16 start = static_cast<u16>(rng());
    for (unsigned k = 0; k < 1 + rng() % 70; ++k) (*page)[static_cast<u16>(start + k)] = static_cast<u8>(rng());
  }
  return page;
}

// Runs of random starts, lengths and hot-row settings, half of them short.
inline std::vector<RunCase> random_runs(int count) {
  std::mt19937 rng(99);
  std::vector<RunCase> runs;
  for (int i = 0; i < count; ++i)
    runs.push_back({static_cast<int>(rng() % 65536), static_cast<int>(rng() % (i % 2 ? 1200 : 65536)),
                    static_cast<int>(rng() % 3)});
  return runs;
}

}  // namespace ag::effects_test
