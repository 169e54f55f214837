// The recorder's worker pool: how many threads it takes by default.
#include "record/ordered_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/affinity_support.h"

namespace ag {
namespace {

TEST(OrderedPool, TakesTheProcessorsOfItsAffinityCappedByJobs) {
  const std::vector<int> cpus = testing::allowed_cpus();
  ASSERT_FALSE(cpus.empty());
  for (std::size_t n : testing::mask_sizes(cpus)) {
    const unsigned mask = static_cast<unsigned>(n);
    struct Case {
      unsigned jobs, threads;
    };
    for (const Case c : {Case{0, mask}, Case{1, 1}, Case{1024, mask}, Case{mask + 1, mask}}) {
      unsigned got = 0;
      testing::on_first_cpus(cpus, n, [&] { got = OrderedPool::cores(c.jobs); });
      EXPECT_EQ(got, c.threads) << "--jobs " << c.jobs << " on " << n << " processors";
    }
  }
}

}  // namespace
}  // namespace ag
