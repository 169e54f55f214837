#pragma once
// --bench: the show played headless and unpaced several times in a row, with
// the wall time of each scene and of the whole show, presents per second,
// the work between presents and the time to the first present.
#include <cstdio>

#include "app/cli.h"

namespace ag {

// Plays the show `Options`' keys allow, prints the report to `out`; returns
// the exit code.
int run_bench(const Options& opt, std::FILE* out);

}  // namespace ag
