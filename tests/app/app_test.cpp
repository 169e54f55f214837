/*
 * Runs the afterglow program as a whole and judges it by its exit code, its two output streams and
 * the files it leaves. The failing command lines are rows of tables that share one parameterized
 * test body; the successful runs have tests of their own. Tests that need files work in a TempDir
 * of their own, so no test depends on what another wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/host.h"

#include "support/failure_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::read_file;
using testing::run_afterglow;
using testing::TempDir;

using BadLine = testing::BadRun;

// The fixture holds no state. Each table row becomes a test of its own, so a new bad command line
// needs only a new row with its arguments, the exit code and a piece of the message.
class BadCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLine, OneLineOnStderrTheRightExitCodeAndNothingWritten) {
  // A fresh directory for each row is what lets the last check demand that it is still empty.
  TempDir dir;
  // The rows are built before any directory exists, so they write @DIR where its path belongs, and
  // with_dir is given the real path for this run.
  auto r = run_afterglow(testing::with_dir(GetParam().args, dir.path));
  EXPECT_TRUE(testing::failed_with_one_line(r, GetParam().exit_code, {GetParam().names}));
  // The complaint belongs on stderr alone, so that a script reading stdout never takes an error
  // for output.
  EXPECT_TRUE(r.out.empty());
  // This matters most for rows with one good and one bad path: with --record @DIR/no/v.mkv and
  // --trace @DIR/t.txt the trace could be written, yet no t.txt may remain after the failure.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// Usage errors: unknown options, missing, empty or malformed values,
// conflicting modes. Exit 2, before anything is opened.
INSTANTIATE_TEST_SUITE_P(
    Usage, BadCommandLine,
    ::testing::Values(BadLine{{"--frobnicate"}, 2, "--frobnicate"}, BadLine{{"--headless", "stray"}, 2, "stray"},
                      BadLine{{"--headless=yes"}, 2, "--headless"}, BadLine{{"--headless", "--trace"}, 2, "--trace"},
                      BadLine{{"--headless", "--keys"}, 2, "--keys"}, BadLine{{"--headless", "--fps="}, 2, "--fps"},
                      BadLine{{"--headless", "--fps", "-1"}, 2, "--fps"},
                      BadLine{{"--headless", "--fps", "1001"}, 2, "1001"},
                      BadLine{{"--headless", "--fps", "35fps"}, 2, "35fps"}, BadLine{{"--scale", "0"}, 2, "--scale"},
                      BadLine{{"--scale", "17"}, 2, "--scale"},
                      BadLine{{"--headless", "--keys", "esc-down@"}, 2, "esc-down@"},
                      BadLine{{"--headless", "--keys", "foo-down@p3"}, 2, "foo-down@p3"},
                      BadLine{{"--headless", "--keys", "esc-down@p0"}, 2, "esc-down@p0"},
                      BadLine{{"--headless", "--keys", "esc-down@p4294967296"}, 2, "esc-down@p4294967296"},
                      BadLine{{"--headless", "--keys", "esc-sideways@p1"}, 2, "esc-sideways@p1"},
                      BadLine{{"--headless", "--keys", "esc-down@p1,"}, 2, "bad key event"},
                      BadLine{{"--record", "@DIR/v.mkv", "--size", "10x"}, 2, "10x"},
                      BadLine{{"--record", "@DIR/v.mkv", "--size", "15x16"}, 2, "15x16"},
                      BadLine{{"--frames", "@DIR/f", "--size", "0x0"}, 2, "0x0"},
                      BadLine{{"--terminal=vt100"}, 2, "vt100"},
                      BadLine{{"--headless", "--terminal"}, 2, "conflicts"},
                      BadLine{{"--headless", "--record", "@DIR/v.mkv"}, 2, "conflicts"},
                      BadLine{{"--record", "@DIR/v.mkv", "--terminal=symbols"}, 2, "conflicts"},
                      BadLine{{"--headless", "--fullscreen"}, 2, "conflicts"},
                      BadLine{{"--bench", "--frames", "@DIR/f"}, 2, "conflicts"},
                      // Clips, speed and key files.
                      BadLine{{"--headless", "--start", "moon"}, 2, "moon"},
                      BadLine{{"--record", "@DIR/v.gif", "--start", "drift", "--stop", "globe"}, 2, "--stop globe"},
                      BadLine{{"--bench", "--start", "globe"}, 2, "--bench"},
                      BadLine{{"--speed", "5"}, 2, "--speed"}, BadLine{{"--speed", "0.2"}, 2, "0.2"},
                      BadLine{{"--terminal", "--speed", "fast"}, 2, "fast"},
                      BadLine{{"--headless", "--speed", "2"}, 2, "--speed"},
                      BadLine{{"--frames", "@DIR/f", "--speed", "0.5"}, 2, "--speed"},
                      BadLine{{"--headless", "--keys", "@@DIR/none.txt"}, 1, "none.txt"},
                      BadLine{{"--headless", "--keys", "@@DIR"}, 1, "key file"}));

// The command line's habits: the nearest option or value suggested, both
// sides of a conflict named, options that would do nothing and options
// given twice refused, an optional value that needs its "=".
INSTANTIATE_TEST_SUITE_P(
    Habits, BadCommandLine,
    ::testing::Values(BadLine{{"--hepl"}, 2, "did you mean '--help'?"},
                      BadLine{{"--headles"}, 2, "did you mean '--headless'?"},
                      BadLine{{"-x"}, 2, "unknown option '-x'"},
                      BadLine{{"--headless", "--start", "glob"}, 2, "did you mean 'globe'?"},
                      BadLine{{"--look", "smoth"}, 2, "did you mean 'smooth'?"},
                      BadLine{{"--terminal=sixel"}, 2, "did you mean 'sixels'?"},
                      BadLine{{"--terminal", "symbols"}, 2, "did you mean '--terminal=symbols'?"},
                      BadLine{{"--fullscreen", "--headless"}, 2, "'--headless' conflicts with '--fullscreen'"},
                      BadLine{{"--size", "640x480"}, 2, "no effect in the window"},
                      BadLine{{"--frames", "@DIR/f", "--size", "640x480"}, 2, "no effect with --frames alone"},
                      BadLine{{"--headless", "--look", "crt"}, 2, "no effect with --headless"},
                      BadLine{{"--headless", "--jobs", "4"}, 2, "'--jobs'"},
                      BadLine{{"--terminal", "--scale", "2"}, 2, "no effect in the terminal"},
                      BadLine{{"--bench", "--trace", "@DIR/t"}, 2, "no effect with --bench"},
                      BadLine{{"--dump", "@DIR/d", "--headless"}, 2, "'--headless' has no effect"},
                      BadLine{{"--headless", "--trace", "@DIR/a", "--trace", "@DIR/b"}, 2, "given twice"},
                      BadLine{{"--headless", "--headless"}, 2, "'--headless' is given twice"}));

// Runtime errors: paths that cannot be written. Exit 1 naming the path, and
// nothing left behind, also of the outputs that could have been written.
INSTANTIATE_TEST_SUITE_P(
    Unwritable, BadCommandLine,
    ::testing::Values(BadLine{{"--headless", "--trace", "@DIR/no/such/dir/t.txt"}, 1, "no/such/dir"},
                      BadLine{{"--headless", "--trace", "/proc/afterglow/t.txt"}, 1, "/proc/afterglow/t.txt"},
                      BadLine{{"--record", "@DIR/no/such/dir/v.mkv"}, 1, "no/such/dir/v.mkv"},
                      BadLine{{"--record", "@DIR/v.mkv", "--trace", "@DIR/no/t.txt"}, 1, "no/t.txt"},
                      BadLine{{"--record", "@DIR/no/v.mkv", "--trace", "@DIR/t.txt"}, 1, "no/v.mkv"},
                      BadLine{{"--record", "@DIR/v.xyz"}, 1, "v.xyz"},
                      BadLine{{"--frames", "/proc/afterglow-frames"}, 1, "/proc/afterglow-frames"},
                      BadLine{{"--frames", "/dev/null"}, 1, "/dev/null"},
                      BadLine{{"--frames", "@DIR/f", "--record", "@DIR/no/v.mkv"}, 1, "no/v.mkv"},
                      BadLine{{"--dump", "/proc/afterglow-dump"}, 1, "/proc/afterglow-dump"},
                      BadLine{{"--headless", "--save-keys", "@DIR/no/keys.txt"}, 1, "no/keys.txt"}));

// What is taken as GNU programs take it: short -h and -V, names in any
// case, key lists that join.
TEST(App, ShortOptionsNamesInAnyCaseAndJoinedKeyLists) {
  // Comparing the two outputs keeps this check free of the help text itself; HelpAndVersion looks
  // at the contents.
  EXPECT_EQ(run_afterglow({"-h"}).out, run_afterglow({"--help"}).out);
  EXPECT_EQ(run_afterglow({"-V"}).out, run_afterglow({"--version"}).out);
  TempDir dir;
  // The first list holds poll 50 and the second 40 and 60, so the saved file shows both that the
  // lists are joined and that the result is sorted by poll, not kept in the order given.
  const auto joined = run_afterglow({"--headless", "--keys", "a-down@p50", "--keys", "a-up@p40,esc-down@p60",
                                     "--save-keys", (dir / "k").string()});
  // Stops here if the run failed, since the key file read next might not exist.
  ASSERT_EQ(joined.exit_code, 0) << joined.err;
  EXPECT_EQ(read_file(dir / "k"), "a-up@p40\na-down@p50\nesc-down@p60\n");
  // Scene names are tried in two spellings, and start and stop name the same scene, which is a
  // valid clip of one scene.
  EXPECT_EQ(run_afterglow({"--headless", "--start", "Globe", "--stop", "GLOBE"}).exit_code, 0);
  // The look is given in capitals too. Stopping after bolts, the first scene, and the small size
  // keep the amount of video to encode low.
  EXPECT_EQ(run_afterglow({"--record", (dir / "v.mkv").string(), "--look", "CRT", "--size", "64x48", "--stop", "bolts"}).exit_code, 0);
}

TEST(App, HeadlessTraceEndsWithAWellFormedEndLine) {
  TempDir dir;
  auto r = run_afterglow({"--headless", "--trace", (dir / "t.txt").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string trace = read_file(dir / "t.txt");
  ASSERT_FALSE(trace.empty());
  // The search for a newline starts at size - 2 to step over the one that ends the file. For
  // "a\nend\n", of size 6, it starts at 4, finds the newline at 1 and takes the text from 2,
  // "end\n". If the trace is a single line, rfind gives npos, and adding 1 wraps it to 0, which
  // takes the whole text.
  std::string last = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
  // With a start position of 0, rfind can match only at the front, so this is a test for a prefix.
  EXPECT_EQ(last.rfind("end polls=", 0), 0u) << last;
  // Only the presence of each field is checked, not its order or value. The leading space keeps a
  // name from matching the tail of a longer one.
  for (const char* part : {" presents=", " data=", " back=", " work=", " screen=", " dac="})
    EXPECT_NE(last.find(part), std::string::npos) << part;
  // Nothing but the trace itself is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(App, DumpWritesTheStoredImages) {
  TempDir dir;
  // The directory d does not exist yet in the fresh TempDir, so the dump has to create it.
  auto r = run_afterglow({"--dump", (dir / "d").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only the sizes are compared, so a change of content with the same length passes. This form of
  // file_size throws if the file is missing, which also fails the test.
  EXPECT_EQ(std::filesystem::file_size(dir / "d" / "data_block.bin"), 65536u);
  EXPECT_EQ(std::filesystem::file_size(dir / "d" / "title_mask.bin"), 64000u);
  EXPECT_EQ(std::filesystem::file_size(dir / "d" / "picture_store.bin"), 23584u);
}

TEST(App, HelpAndVersion) {
  auto h = run_afterglow({"--help"});
  EXPECT_EQ(h.exit_code, 0);
  EXPECT_NE(h.out.find("--headless"), std::string::npos);
  // The help names every scene --start and --stop take, and no line is
  // wider than a terminal.
  for (int s = 0; s < kSceneCount; ++s)
    EXPECT_NE(h.out.find(std::string(scene_name(static_cast<SceneId>(s)))), std::string::npos) << s;
  // The help is read back line by line; getline drops the newline, so it does not count towards
  // the width.
  std::istringstream lines(h.out);
  // The size is in bytes: a line of 80 passes and one of 81 fails, and a character outside ASCII
  // would count more than once in UTF-8.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  auto v = run_afterglow({"--version"});
  EXPECT_EQ(v.exit_code, 0);
  // The space after the name is part of the prefix, so the name alone on its line would not do.
  EXPECT_EQ(v.out.rfind("afterglow ", 0), 0u);
}

}  // namespace
}  // namespace ag
