// Both inner loops of the heat filter, the serial one and the sixteen-wide
// one, against the filter written out cell by cell. The wide loop starts
// each stretch with eight serial cells, goes sixteen at a time and ends with
// the remainder one by one, so the runs below put stretch lengths on each
// side of those steps, start them in every piece of the page (upper row
// wrapped, nothing wrapped, lower row wrapped, the last offset alone) and
// fill pages with the largest values, where the weighted sums are largest.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "effects/diffuse_kernels.h"
#include "effects/effects.h"
#include "effects_fixture.h"

namespace ag {
namespace {

using effects_test::copy_of;
using effects_test::reference_diffuse;
using effects_test::filled_page;
using effects_test::random_page;
using effects_test::zero_block;

int first_difference(const Page& a, const Page& b) {
  for (int o = 0; o < 65536; ++o)
    if (a[static_cast<u16>(o)] != b[static_cast<u16>(o)]) return o;
  return -1;
}

struct RunCase {
  int heat_start, work_count, hot_rows_off;
};

// Stretch lengths 23, 24, 25 (one short of, exactly, one past the lead-in
// plus one wide step), 39..41 (a second step), a row, rows and whole pages,
// starting in each piece and crossing from one into the next.
const RunCase kRuns[] = {
    {1000, 23, 1},    {1000, 24, 1},    {1000, 25, 1},    {1000, 39, 1},    {1000, 40, 1},
    {1000, 41, 1},    {1000, 320, 1},   {1000, 321, 1},   {1000, 977, 0},   {5, 300, 1},
    {5, 315, 1},      {5, 316, 1},      {300, 40, 1},     {65200, 16, 1},   {65200, 40, 1},
    {65216, 319, 1},  {65216, 320, 1},  {65216, 321, 1},  {65500, 100, 0},  {65535, 1, 1},
    {65535, 30, 1},   {16000, 0, 1},    {16000, 0, 0},    {0, 0, 1},        {320, 63360, 0},
    {39360, 24000, 0}, {7680, 24000, 0}, {12345, 50001, 2}, {64000, 1536, 1}, {100, 65535, 0},
};

std::string describe(const RunCase& r) {
  return "heat_start " + std::to_string(r.heat_start) + " work_count " + std::to_string(r.work_count) +
         " hot_rows_off " + std::to_string(r.hot_rows_off);
}

class DiffuseKernels : public ::testing::TestWithParam<DiffuseKernel> {
 protected:
  void SetUp() override {
    if (!diffuse_kernel_available(GetParam())) GTEST_SKIP() << "this processor lacks the wide loop";
  }

  // Runs `run` on `page` with the kernel under test and with the reference;
  // returns the first offset where they differ, or -1.
  int compare(const RunCase& run, const Page& page) {
    auto got = copy_of(page);
    auto want = copy_of(page);
    auto db = zero_block();
    db->heat_start() = static_cast<u16>(run.heat_start);
    db->work_count() = static_cast<u16>(run.work_count);
    db->hot_rows_off() = static_cast<u8>(run.hot_rows_off);
    auto want_db = std::make_unique<DataBlock>(*db);
    diffuse_with(*db, *got, GetParam());
    reference_diffuse(*want_db, *want);
    EXPECT_EQ(db->bytes(), want_db->bytes()) << describe(run);
    return first_difference(*got, *want);
  }
};

TEST_P(DiffuseKernels, MatchTheSerialDefinitionOnRandomPages) {
  unsigned seed = 11;
  for (const RunCase& run : kRuns) {
    auto page = random_page(seed++);
    EXPECT_EQ(compare(run, *page), -1) << describe(run);
  }
}

TEST_P(DiffuseKernels, MatchTheSerialDefinitionWhereTheSumsAreLargest) {
  // All 255: every sum of three neighbours is 765, the weighted windows
  // reach their bounds and the values stay 255.
  auto full = filled_page(255);
  // Bright rows over a dark page: long carries through the chain.
  auto bands = filled_page(0);
  for (int o = 0; o < 65536; ++o)
    if ((o / 320) % 3 != 2) (*bands)[static_cast<u16>(o)] = static_cast<u8>(255 - (o % 7));
  for (const RunCase& run : kRuns) {
    EXPECT_EQ(compare(run, *full), -1) << "all 255, " << describe(run);
    EXPECT_EQ(compare(run, *bands), -1) << "bands, " << describe(run);
  }
}

TEST_P(DiffuseKernels, MatchTheSerialDefinitionForRandomRuns) {
  std::mt19937 rng(99);
  for (int i = 0; i < 80; ++i) {
    const RunCase run{static_cast<int>(rng() % 65536), static_cast<int>(rng() % (i % 2 ? 1200 : 65536)),
                  static_cast<int>(rng() % 3)};
    auto page = random_page(500u + static_cast<unsigned>(i));
    ASSERT_EQ(compare(run, *page), -1) << describe(run);
  }
}

TEST_P(DiffuseKernels, RepeatedWholePageRunsStayExact) {
  // The NoiseReveal pattern: the same page diffused again and again, so
  // every call starts from what the previous one left.
  auto got = random_page(3);
  auto want = copy_of(*got);
  for (int call = 0; call < 12; ++call) {
    auto db = zero_block();
    db->heat_start() = 16000;
    db->hot_rows_off() = 1;
    auto want_db = std::make_unique<DataBlock>(*db);
    diffuse_with(*db, *got, GetParam());
    reference_diffuse(*want_db, *want);
    ASSERT_EQ(first_difference(*got, *want), -1) << "call " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, DiffuseKernels, ::testing::Values(DiffuseKernel::Scalar, DiffuseKernel::Wide),
                         [](const auto& param_info) {
                           return param_info.param == DiffuseKernel::Scalar ? std::string("Serial")
                                                                      : std::string("Wide");
                         });

}  // namespace
}  // namespace ag
