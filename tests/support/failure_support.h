#pragma once
// How every failed run of the program must look, for the tests that make
// it fail: the right exit code, and one line on stderr that starts with
// "afterglow: " and names the trouble.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_binary.h"

namespace ag::testing {

// A command line that must fail: its exit code and what the message names.
// "@DIR" in an argument stands for the test's directory.
struct BadRun {
  std::vector<std::string> args;
  int exit_code;
  const char* names;
};

inline std::vector<std::string> with_dir(std::vector<std::string> args, const std::filesystem::path& dir) {
  for (auto& a : args)
    if (auto at = a.find("@DIR"); at != std::string::npos) a.replace(at, 4, dir.string());
  return args;
}

// Every check is made, and all that fail are told together.
inline ::testing::AssertionResult failed_with_one_line(const RunResult& r, int exit_code,
                                                       std::initializer_list<std::string_view> names) {
  std::string wrong;
  if (r.exit_code != exit_code)
    wrong += "exit code " + std::to_string(r.exit_code) + ", not " + std::to_string(exit_code) + "; ";
  if (std::count(r.err.begin(), r.err.end(), '\n') != 1) wrong += "not one line; ";
  if (r.err.rfind("afterglow: ", 0) != 0) wrong += "no \"afterglow: \" first; ";
  for (std::string_view name : names)
    if (r.err.find(name) == std::string::npos) wrong += "does not name \"" + std::string(name) + "\"; ";
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << "stderr: " << r.err;
}

}  // namespace ag::testing
