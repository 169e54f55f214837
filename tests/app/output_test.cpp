// Output paths of the command line where "-" means standard output: the
// trace and the saved keys go there, nothing named "-" is made, and a
// standard output that cannot be written fails the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/failure_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::read_file;
using testing::run_program;
using testing::shell_quote;
using testing::TempDir;

const std::string kKeys = "a-down@p5,a-up@p7,esc-down@p40";

TEST(StandardOutput, TraceAndSavedKeysGoThereInsteadOfAFileNamedDash) {
  TempDir dir;
  const auto files = run_program(AFTERGLOW_BINARY, {"--headless", "--keys", kKeys, "--trace", "t.txt", "--save-keys", "k.txt"},
                                 "", dir.path.string());
  ASSERT_EQ(files.exit_code, 0) << files.err;
  const struct {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--trace", "-"}, read_file(dir / "t.txt")},
      {{"--save-keys", "-"}, read_file(dir / "k.txt")},
      // The trace as the show runs, the keys when it has ended.
      {{"--trace", "-", "--save-keys", "-"}, read_file(dir / "t.txt") + read_file(dir / "k.txt")},
      {{"--trace=-"}, read_file(dir / "t.txt")},
  };
  ASSERT_NE(read_file(dir / "k.txt"), "");
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--headless", "--keys", kKeys};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_program(AFTERGLOW_BINARY, args, "", dir.path.string());
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.want) << c.args[0];
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "-")) << c.args[0];
  }
}

TEST(StandardOutput, AFullStandardOutputIsAnErrorAndTheTerminalKeepsItsOwn) {
  for (const char* what : {"--trace", "--save-keys"}) {
    const auto r = testing::run_command_line(shell_quote(AFTERGLOW_BINARY) + " --headless --keys " + kKeys + " " + what +
                                      " - >/dev/full");
    EXPECT_TRUE(testing::failed_with_one_line(r, 1, {"standard output"})) << what;
  }
  // --terminal draws on standard output: a trace cannot share it.
  const auto r = testing::run_afterglow({"--terminal", "--trace", "-"});
  EXPECT_TRUE(testing::failed_with_one_line(r, 2, {"--trace -", "--terminal"}));
}

}  // namespace
}  // namespace ag
