#pragma once
// The heat filter with a chosen inner loop, for tests and benchmarks that
// hold the wide loop against the serial one. diffuse() uses Best.
#include "data/data_block.h"
#include "display/page.h"

namespace ag {

enum class DiffuseKernel {
  Best,    // the wide loop where the processor has it, else the serial one
  Scalar,  // the serial loop, four cells per step of the left chain
  Wide,    // sixteen cells per step (falls back to Scalar without AVX2)
};

// Whether `kernel` runs as asked on this processor.
bool diffuse_kernel_available(DiffuseKernel kernel);

void diffuse_with(DataBlock& db, Page& target, DiffuseKernel kernel);

}  // namespace ag
