#pragma once
// Running a piece of a test bound to some of the processors: on a thread
// of its own, since an affinity mask set with sched_setaffinity(0, ...) is
// the calling thread's, so the test's own mask stays as it was.
#include <sched.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

namespace ag::testing {

// The processors of the calling thread's mask.
inline std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  return cpus;
}

// The masks worth trying: one processor, two, all of them.
inline std::vector<std::size_t> mask_sizes(const std::vector<int>& cpus) {
  std::vector<std::size_t> sizes = {1, cpus.size()};
  if (cpus.size() > 2) sizes.push_back(2);
  return sizes;
}

// Runs `f` on a thread bound to the first `n` of `cpus`.
template <typename F>
void on_first_cpus(const std::vector<int>& cpus, std::size_t n, F&& f) {
  std::thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    f();
  }).join();
}

}  // namespace ag::testing
