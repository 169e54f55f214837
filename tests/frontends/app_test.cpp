/*
 * Runs the built program as a child process and judges it from outside, by exit code, output
 * streams and the files it leaves. A table of bad command lines shares one parameterized test; the
 * other tests cover a headless trace, a dump, and the help and version texts. Tests that touch
 * files use a TempDir of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/run_binary.h"

namespace ag {
namespace {

using testing::read_file;
using testing::run_afterglow;
using testing::TempDir;

struct BadLine {
  std::vector<std::string> args;
  int exit_code;
  const char* names;  // the message must name this
};

class BadCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLine, OneLineOnStderrTheRightExitCodeAndNothingWritten) {
  TempDir dir;
  // A copy, because the parameter is const and the placeholder below has to be replaced.
  std::vector<std::string> args = GetParam().args;
  for (auto& a : args)
    if (a.find("@DIR") != std::string::npos) a.replace(a.find("@DIR"), 4, dir.path.string());
  auto r = run_afterglow(args);
  EXPECT_EQ(r.exit_code, GetParam().exit_code) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // rfind with position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(r.err.rfind("afterglow: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().names), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// A malformed command line expects exit code 2; the last case is well formed but its trace file
// cannot be created, which expects 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values(BadLine{{"--frobnicate"}, 2, "--frobnicate"},
                      BadLine{{"--headless", "--keys", "esc-down@"}, 2, "esc-down@"},
                      BadLine{{"--headless", "--keys", "foo-down@p3"}, 2, "foo-down@p3"},
                      BadLine{{"--headless", "--fps", "-1"}, 2, "--fps"}, BadLine{{"--scale", "0"}, 2, "--scale"},
                      BadLine{{"--headless", "--trace"}, 2, "--trace"},
                      BadLine{{"--headless", "--terminal"}, 2, "conflicts"},
                      BadLine{{"--headless", "--trace", "@DIR/no/such/dir/t.txt"}, 1, "no/such/dir"}));

TEST(App, HeadlessTraceEndsWithAWellFormedEndLine) {
  TempDir dir;
  auto r = run_afterglow({"--headless", "--trace", (dir / "t.txt").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string trace = read_file(dir / "t.txt");
  ASSERT_FALSE(trace.empty());
  // Searching from size - 2 steps over the final newline: in "a\nend x\n" (8 characters) it finds
  // the newline at 1, giving "end x\n".
  std::string last = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
  EXPECT_EQ(last.rfind("end polls=", 0), 0u) << last;
  for (const char* part : {" presents=", " data=", " back=", " work=", " screen=", " dac="})
    EXPECT_NE(last.find(part), std::string::npos) << part;
  // Nothing but the trace itself is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(App, DumpWritesTheStoredImages) {
  TempDir dir;
  // The test never creates "d", so the program has to.
  auto r = run_afterglow({"--dump", (dir / "d").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(dir / "d" / "data_block.bin"), 65536u);
  EXPECT_EQ(std::filesystem::file_size(dir / "d" / "title_mask.bin"), 64000u);
  EXPECT_EQ(std::filesystem::file_size(dir / "d" / "picture_store.bin"), 23584u);
}

TEST(App, HelpAndVersion) {
  auto h = run_afterglow({"--help"});
  EXPECT_EQ(h.exit_code, 0);
  EXPECT_NE(h.out.find("--headless"), std::string::npos);
  auto v = run_afterglow({"--version"});
  EXPECT_EQ(v.exit_code, 0);
  EXPECT_EQ(v.out.rfind("afterglow ", 0), 0u);
}

}  // namespace
}  // namespace ag
