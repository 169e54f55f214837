#pragma once
// Factories of the frontends that need more than the core: each returns a
// Host ready to play, or null with `error` set (a runtime error, exit 1).
//
// The window, recorder and terminal bring in SDL2, the ffmpeg libraries and
// chafa: well over a hundred shared libraries whose loading alone would cost
// every run tens of milliseconds. The program therefore builds each as a
// module and loads only the one its mode needs. A
// frontend registers its factory when it is loaded (or linked in, as in the
// tests).
#include <memory>
#include <string>
#include <vector>

#include "driver/host.h"
#include "app/cli.h"

namespace ag {

std::unique_ptr<Host> make_window_host(const Options& options, std::string& error);
std::unique_ptr<Host> make_record_host(const Options& options, std::string& error);
std::unique_ptr<Host> make_terminal_host(const Options& options, std::string& error);

using HostFactory = std::unique_ptr<Host> (*)(const Options&, std::string&);

// Called by a frontend's static initialiser; returns true.
bool register_frontend(RunMode mode, HostFactory factory);

// Where the module afterglow-<name>.so is looked for, in order, for a program
// in `exe_dir`: the installed module directory relative to it (by default
// ../lib/afterglow), then beside it (the build tree).
std::vector<std::string> module_paths(const std::string& exe_dir, const std::string& name);

// The host of a mode that needs a frontend module: the registered factory,
// loading the module from the first of module_paths() that exists when none
// is registered yet.
std::unique_ptr<Host> make_frontend_host(RunMode mode, const Options& options, std::string& error);

// A module a frontend loads for a part of its own (the recorder's video
// encoders, which alone need the ffmpeg libraries): it registers an entry
// by name when loaded (or linked in), as a function pointer cast to this
// type and back by its user.
using ModuleEntry = void (*)();
// Called by the module's static initialiser; returns true.
bool register_entry(const char* name, ModuleEntry entry);
// The entry `name`, loading afterglow-<module>.so as make_frontend_host
// does when none is registered yet; null with `error` set (a runtime
// error) where the module is not there, does not load or registered
// nothing. `what` names the module in those messages.
ModuleEntry find_entry(const char* name, const char* module, const char* what, std::string& error);

}  // namespace ag
