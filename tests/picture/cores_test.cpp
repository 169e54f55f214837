// The processors a process may run on: its affinity mask, not the
// machine's count, so that `taskset -c 0` gets one thread, not one per core.
#include "picture/cores.h"

#include <gtest/gtest.h>

#include "support/affinity_support.h"

namespace ag {
namespace {

TEST(Cores, FollowTheAffinityMask) {
  const std::vector<int> cpus = testing::allowed_cpus();
  ASSERT_FALSE(cpus.empty());
  for (std::size_t n : testing::mask_sizes(cpus)) {
    unsigned seen = 0;
    testing::on_first_cpus(cpus, n, [&] { seen = usable_cores(); });
    EXPECT_EQ(seen, n) << n << " of " << cpus.size() << " processors";
  }
}

}  // namespace
}  // namespace ag
