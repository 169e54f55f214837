#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "app/modules.h"

#ifndef AFTERGLOW_MODULE_DIR
#define AFTERGLOW_MODULE_DIR "../lib/afterglow"
#endif

namespace ag {

namespace {

std::array<HostFactory, 4>& registry() {
  static std::array<HostFactory, 4> factories{};
  return factories;
}

const char* module_name(RunMode mode) {
  switch (mode) {
    case RunMode::Window:
      return "window";
    case RunMode::Record:
      return "record";
    case RunMode::Terminal:
      return "terminal";
    case RunMode::Headless:
      break;
  }
  return "headless";
}

// The directory of the running executable: modules are looked up only
// relative to it, never on a search path or in the working directory.
std::string executable_dir() {
  std::array<char, PATH_MAX> buf{};
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string path(buf.data(), static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> module_paths(const std::string& exe_dir, const std::string& name) {
  const std::string file = "afterglow-" + name + ".so";
  // Installed: bin/afterglow and lib/afterglow/afterglow-*.so under one
  // prefix, so the tree can be moved as a whole. In the build tree the
  // modules sit beside the program.
  return {exe_dir + "/" + AFTERGLOW_MODULE_DIR + "/" + file, exe_dir + "/" + file};
}

bool register_frontend(RunMode mode, HostFactory factory) {
  registry()[static_cast<std::size_t>(mode)] = factory;
  return true;
}

std::unique_ptr<Host> make_frontend_host(RunMode mode, const Options& options, std::string& error) {
  HostFactory& factory = registry()[static_cast<std::size_t>(mode)];
  if (!factory) {
    const char* name = module_name(mode);
    const std::vector<std::string> paths = module_paths(executable_dir(), name);
    std::string tried;
    for (const std::string& path : paths) {
      // A module that is there but does not load (a library missing) is
      // reported as such; one that is not there is looked for further.
      if (::access(path.c_str(), F_OK) != 0) {
        tried += (tried.empty() ? "" : " or ") + path;
        continue;
      }
      // Never unloaded: the host's code lives in the module.
      if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        const char* why = dlerror();
        error = std::string("cannot load the ") + name + " frontend: " + (why ? why : path);
        return nullptr;
      }
      if (!factory) {
        error = std::string("the ") + name + " frontend module " + path + " registered nothing";
        return nullptr;
      }
      break;
    }
    if (!factory) {
      error = std::string("the ") + name + " frontend is not installed (no " + tried + ")";
      return nullptr;
    }
  }
  return factory(options, error);
}

}  // namespace ag
