#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>

#include "app/modules.h"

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
// there, never on a search path or in the working directory.
std::string executable_dir() {
  std::array<char, PATH_MAX> buf{};
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string path(buf.data(), static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

bool register_frontend(RunMode mode, HostFactory factory) {
  registry()[static_cast<std::size_t>(mode)] = factory;
  return true;
}

std::unique_ptr<Host> make_frontend_host(RunMode mode, const Options& options, std::string& error) {
  HostFactory& factory = registry()[static_cast<std::size_t>(mode)];
  if (!factory) {
    const std::string path = executable_dir() + "/afterglow-" + module_name(mode) + ".so";
    // Never unloaded: the host's code lives in the module.
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      const char* why = dlerror();
      error = std::string("cannot load the ") + module_name(mode) + " frontend: " + (why ? why : path);
      return nullptr;
    }
    if (!factory) {
      error = std::string("the ") + module_name(mode) + " frontend module " + path + " registered nothing";
      return nullptr;
    }
  }
  return factory(options, error);
}

}  // namespace ag
