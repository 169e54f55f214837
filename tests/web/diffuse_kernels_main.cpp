// The heat filter's WebAssembly SIMD loop (and the serial one) against the
// filter written out cell by cell, over the same cases as the native
// kernel tests: built by the browser build beside the page and run in
// node, which has WebAssembly SIMD. Exit 0 when every case matches, 1 with
// a line per difference otherwise.
#include <cstdio>
#include <string>

#include "effects/diffuse_kernel_cases.h"

int main() {
  using namespace ag;
  using namespace ag::effects_test;
  int failures = 0;
  int checked = 0;
  const auto check = [&](DiffuseKernel kernel, const char* name, const RunCase& run, const Page& page,
                         const char* what) {
    ++checked;
    const std::string diff = kernel_difference(kernel, run, page);
    if (diff.empty()) return;
    ++failures;
    std::printf("%s, %s page: %s\n", name, what, diff.c_str());
  };
  const struct {
    DiffuseKernel kernel;
    const char* name;
  } kernels[] = {{DiffuseKernel::Simd128, "Simd128"}, {DiffuseKernel::Scalar, "Serial"}};
  if (!diffuse_kernel_available(DiffuseKernel::Simd128)) {
    std::printf("this build has no WebAssembly SIMD loop\n");
    return 1;
  }
  auto full = filled_page(255);
  auto bands = banded_page();
  for (const auto& k : kernels) {
    unsigned seed = 11;
    for (const RunCase& run : kRuns) {
      check(k.kernel, k.name, run, *random_page(seed++), "random");
      check(k.kernel, k.name, run, *full, "all 255");
      check(k.kernel, k.name, run, *bands, "banded");
    }
    seed = 500;
    for (const RunCase& run : random_runs(80)) check(k.kernel, k.name, run, *random_page(seed++), "random");
    seed = 300;
    for (const RunCase& run : kRuns) check(k.kernel, k.name, run, *cold_page(seed++), "cold");
    for (const RunCase& run : random_runs(80)) check(k.kernel, k.name, run, *cold_page(seed++), "cold");
  }
  std::printf("%d of %d cases match\n", checked - failures, checked);
  return failures == 0 ? 0 : 1;
}
