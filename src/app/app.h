#pragma once
// The program: parses the command line, picks a frontend, plays the show.
#include "display/types.h"

namespace ag {
int run_app(int argc, char** argv);
// Virtual cycles each present is held to under an --fps cap (0: unpaced).
u64 present_hold_cycles(unsigned fps);
}  // namespace ag
