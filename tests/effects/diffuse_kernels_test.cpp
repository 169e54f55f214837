// Every native inner loop of the heat filter (the serial one, and the wide
// ones where the processor has them) against the filter written out cell
// by cell, over the cases of diffuse_kernel_cases.h. The page's WebAssembly
// loop meets the same cases in tests/web/diffuse_kernels_main.cpp.
#include <gtest/gtest.h>

#include <string>

#include "diffuse_kernel_cases.h"
#include "effects/diffuse_kernels.h"
#include "effects/effects.h"

namespace ag {
namespace {

using effects_test::banded_page;
using effects_test::cold_page;
using effects_test::copy_of;
using effects_test::filled_page;
using effects_test::first_difference;
using effects_test::kernel_difference;
using effects_test::kRuns;
using effects_test::random_page;
using effects_test::random_runs;
using effects_test::reference_diffuse;
using effects_test::RunCase;
using effects_test::zero_block;

class DiffuseKernels : public ::testing::TestWithParam<DiffuseKernel> {
 protected:
  void SetUp() override {
    if (!diffuse_kernel_available(GetParam())) GTEST_SKIP() << "this processor lacks this loop";
  }
};

TEST_P(DiffuseKernels, MatchTheSerialDefinitionOnRandomPages) {
  unsigned seed = 11;
  for (const RunCase& run : kRuns) EXPECT_EQ(kernel_difference(GetParam(), run, *random_page(seed++)), "");
}

TEST_P(DiffuseKernels, MatchTheSerialDefinitionWhereTheSumsAreLargest) {
  // All 255: every sum of three neighbours is 765, the weighted windows
  // reach their bounds and the values stay 255.
  auto full = filled_page(255);
  auto bands = banded_page();
  for (const RunCase& run : kRuns) {
    EXPECT_EQ(kernel_difference(GetParam(), run, *full), "") << "all 255";
    EXPECT_EQ(kernel_difference(GetParam(), run, *bands), "") << "bands";
  }
}

TEST_P(DiffuseKernels, MatchTheSerialDefinitionOnColdPagesWithSparseHeat) {
  unsigned seed = 300;
  for (const RunCase& run : kRuns) EXPECT_EQ(kernel_difference(GetParam(), run, *cold_page(seed++)), "");
  for (const RunCase& run : random_runs(80)) ASSERT_EQ(kernel_difference(GetParam(), run, *cold_page(seed++)), "");
}

TEST_P(DiffuseKernels, MatchTheSerialDefinitionForRandomRuns) {
  unsigned seed = 500;
  for (const RunCase& run : random_runs(80)) ASSERT_EQ(kernel_difference(GetParam(), run, *random_page(seed++)), "");
}

TEST_P(DiffuseKernels, RepeatedWholePageRunsStayExact) {
  // The NoiseReveal pattern: the same page diffused again and again, so
  // every call starts from what the previous one left (and the heat of a
  // cold page spreads and dies out).
  const std::unique_ptr<Page> starts[] = {random_page(3), cold_page(4)};
  for (const auto& start : starts) {
    auto got = copy_of(*start);
    auto want = copy_of(*start);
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
}

std::string kernel_name(DiffuseKernel kernel) {
  switch (kernel) {
    case DiffuseKernel::Best: return "Best";
    case DiffuseKernel::Scalar: return "Serial";
    case DiffuseKernel::Avx2: return "Avx2";
    case DiffuseKernel::Avx512: return "Avx512";
    case DiffuseKernel::Simd128: return "Simd128";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Loops, DiffuseKernels,
                         ::testing::Values(DiffuseKernel::Scalar, DiffuseKernel::Avx2, DiffuseKernel::Avx512,
                                           DiffuseKernel::Best),
                         [](const auto& param_info) { return kernel_name(param_info.param); });

}  // namespace
}  // namespace ag
