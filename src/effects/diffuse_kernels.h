#pragma once
// The heat filter with a chosen inner loop, for tests and benchmarks that
// hold the wide loops against the serial one. diffuse() uses Best.
#include "data/data_block.h"
#include "display/page.h"

namespace ag {

enum class DiffuseKernel {
  Best,     // the widest loop this build and processor have, else the serial one
  Scalar,   // the serial loop, four cells per step of the left chain
  Avx2,     // x86 with AVX2: sixteen cells per step
  Avx512,   // x86 with AVX-512 (F and BW): 64 cells per step
  Simd128,  // WebAssembly SIMD (the page): eight cells per step
};
// A kernel that is not available runs as Scalar.

// Whether `kernel` runs as asked on this processor.
bool diffuse_kernel_available(DiffuseKernel kernel);

void diffuse_with(DataBlock& db, Page& target, DiffuseKernel kernel);

}  // namespace ag
