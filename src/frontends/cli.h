#pragma once
// Command-line options (GNU style: --name VALUE or --name=VALUE).
#include <optional>
#include <string>
#include <vector>

#include "frontends/keys.h"

namespace ag {

enum class RunMode { Window, Headless, Record, Terminal };

struct Options {
  RunMode mode = RunMode::Window;
  std::string trace_path;     // --trace FILE
  std::string dump_dir;       // --dump DIR
  std::vector<KeyEvent> keys; // --keys LIST
  unsigned fps = 35;          // --fps N, 0 = unpaced
  bool help = false;
  bool version = false;
};

struct ParseResult {
  std::optional<Options> options;  // empty on a usage error
  std::string error;               // one line naming the problem
};

ParseResult parse_command_line(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace ag
