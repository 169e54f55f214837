#pragma once
// Runs the built afterglow binary with arguments and captures its results.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ag::testing {

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A fresh, empty directory under the system temp dir, removed on destruction.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "afterglow-test-XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// Runs `program` (from the directory `cwd` when one is given) with no input.
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& env = "", const std::string& cwd = "") {
  TempDir tmp;
  std::string cmd = (cwd.empty() ? "" : "cd " + shell_quote(cwd) + " && ") + env + " " + shell_quote(program);
  for (const auto& a : args) cmd += " " + shell_quote(a);
  cmd += " </dev/null >" + shell_quote((tmp / "out").string()) + " 2>" + shell_quote((tmp / "err").string());
  int status = std::system(cmd.c_str());
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(tmp / "out");
  r.err = read_file(tmp / "err");
  return r;
}

// Runs a shell command line (with its own redirections of standard output)
// and keeps its exit code and standard error.
inline RunResult run_command_line(const std::string& command) {
  TempDir tmp;
  const int status = std::system((command + " 2>" + shell_quote((tmp / "err").string())).c_str());
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = read_file(tmp / "err");
  return r;
}

inline RunResult run_afterglow(const std::vector<std::string>& args, const std::string& env = "") {
  return run_program(AFTERGLOW_BINARY, args, env);
}

}  // namespace ag::testing
