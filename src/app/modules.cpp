#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <map>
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

std::map<std::string, ModuleEntry>& entries() {
  static std::map<std::string, ModuleEntry> named;
  return named;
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

namespace {

// Loads afterglow-<name>.so from the first of module_paths() that exists,
// until `loaded` says it registered what it should; false with `error` set.
template <typename Loaded>
bool load_module(const std::string& name, const std::string& what, Loaded loaded, std::string& error) {
  std::string tried;
  for (const std::string& path : module_paths(executable_dir(), name)) {
    // A module that is there but does not load (a library missing) is
    // reported as such; one that is not there is looked for further.
    if (::access(path.c_str(), F_OK) != 0) {
      tried += (tried.empty() ? "" : " or ") + path;
      continue;
    }
    // Never unloaded: the code it registers lives in the module.
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      const char* why = dlerror();
      error = "cannot load the " + what + ": " + (why ? why : path);
      return false;
    }
    if (!loaded()) {
      error = "the " + what + " module " + path + " registered nothing";
      return false;
    }
    return true;
  }
  error = "the " + what + " is not installed (no " + tried + ")";
  return false;
}

}  // namespace

std::unique_ptr<Host> make_frontend_host(RunMode mode, const Options& options, std::string& error) {
  HostFactory& factory = registry()[static_cast<std::size_t>(mode)];
  const std::string name = module_name(mode);
  if (!factory && !load_module(name, name + " frontend", [&] { return factory != nullptr; }, error)) return nullptr;
  return factory(options, error);
}

bool register_entry(const char* name, ModuleEntry entry) {
  entries()[name] = entry;
  return true;
}

ModuleEntry find_entry(const char* name, const char* module, const char* what, std::string& error) {
  auto found = [&] {
    const auto it = entries().find(name);
    return it == entries().end() ? nullptr : it->second;
  };
  if (!found() && !load_module(module, what, [&] { return found() != nullptr; }, error)) return nullptr;
  return found();
}

}  // namespace ag
