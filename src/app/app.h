#pragma once
// The program: parses the command line, picks a frontend, plays the show.
#include <string>

#include "display/types.h"

namespace ag {
int run_app(int argc, char** argv);
// Ends the program at once from a place that cannot return to the show
// (Xlib's handler for a lost display connection): prints `message` (if
// any), writes the trace and the saved keys of the run in progress, and
// exits with `code`. Only from the thread that runs the show.
[[noreturn]] void end_now(int code, const std::string& message);
// Virtual cycles each present is held to under an --fps cap (0: unpaced).
u64 present_hold_cycles(unsigned fps);
}  // namespace ag
