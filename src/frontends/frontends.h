#pragma once
// Factories of the frontends that need more than the core: each returns a
// Host ready to play, or null with `error` set (a runtime error, exit 1).
#include <memory>
#include <string>

#include "driver/host.h"
#include "frontends/cli.h"

namespace ag {

std::unique_ptr<Host> make_window_host(const Options& options, std::string& error);
std::unique_ptr<Host> make_record_host(const Options& options, std::string& error);
std::unique_ptr<Host> make_terminal_host(const Options& options, std::string& error);

}  // namespace ag
