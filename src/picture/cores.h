#pragma once
// How many processors this process may run on. std::thread's
// hardware_concurrency() counts every processor of the machine, also under
// `taskset -c 0` or in a container limited to a few: threads sized by it
// would crowd the processors the process actually has. The affinity mask
// says which those are.
//
// Header only: the browser build compiles the looks without the rest of
// this folder, and has no affinity to ask for.
#include <algorithm>
#include <cerrno>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

namespace ag {

inline unsigned usable_cores() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  // A mask as large as the kernel's processor count: the fixed cpu_set_t
  // holds only 1024, which larger machines exceed.
  for (int size = 1024; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(size));
    if (!set) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(size));
    CPU_ZERO_S(bytes, set);
    const int r = sched_getaffinity(0, bytes, set);
    const int count = r == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (r == 0) return static_cast<unsigned>(std::max(count, 1));
    if (errno != EINVAL) break;  // EINVAL: the mask was too small
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace ag
