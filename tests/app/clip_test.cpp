// Clips: the scenes from --start to --stop, seen as in the whole show. A
// clip's trace is exactly the whole show's lines of its scenes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/failure_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using testing::read_file;
using testing::run_afterglow;
using testing::TempDir;

// The scene a line of the whole show's trace belongs to ("end" to the
// show's own ending).
std::string scene_of(const std::string& line) {
  std::istringstream in(line);
  std::string kind, a, b;
  in >> kind >> a >> b;
  if (kind == "present") return b;
  if (kind == "scene-end" || kind == "escape") return a;
  return kind;
}

struct Span {
  const char* start;  // "" for none
  const char* stop;
  std::vector<std::string> scenes;  // whose lines the clip writes; "end" for the show's ending
};

class ClipTrace : public ::testing::TestWithParam<Span> {};

TEST_P(ClipTrace, HoldsTheWholeShowsLinesOfItsScenesAndNoOthers) {
  const Span& span = GetParam();
  const std::string whole = read_file(std::string(AFTERGLOW_SOURCE_DIR) + "/tests/golden/show.trace");
  ASSERT_FALSE(whole.empty());
  std::string expected;
  std::istringstream lines(whole);
  for (std::string line; std::getline(lines, line);)
    for (const auto& s : span.scenes)
      if (scene_of(line) == s) expected += line + "\n";
  ASSERT_FALSE(expected.empty());

  TempDir dir;
  std::vector<std::string> args = {"--headless", "--trace", (dir / "clip.txt").string()};
  if (*span.start) args.insert(args.end(), {"--start", span.start});
  if (*span.stop) args.insert(args.end(), {"--stop", span.stop});
  auto r = run_afterglow(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "clip.txt"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, ClipTrace,
    ::testing::Values(Span{"bolts", "bolts", {"bolts"}}, Span{"terrain", "terrain", {"terrain"}},
                      Span{"globe", "globe", {"globe"}}, Span{"cardflip", "cardflip", {"cardflip"}},
                      Span{"drift", "drift", {"drift"}}, Span{"spiral", "spiral", {"spiral"}},
                      // The last scene runs into the show's own ending.
                      Span{"noisereveal", "noisereveal", {"noisereveal", "end"}},
                      // Spans, and either bound alone; names in any case.
                      Span{"Globe", "DRIFT", {"globe", "cardflip", "drift"}},
                      Span{"spiral", "", {"spiral", "noisereveal", "end"}},
                      Span{"", "terrain", {"bolts", "terrain"}}),
    [](const auto& param_info) {
      return std::string(*param_info.param.start ? param_info.param.start : "first") + "_to_" +
             (*param_info.param.stop ? param_info.param.stop : "last");
    });

// A scripted Esc counts its polls from the show's start with or without a
// clip: Esc at poll 300 ends a clip from the Globe at the same frame.
TEST(Clip, KeysAndNumbersCountFromTheShowsStart) {
  TempDir dir;
  auto whole = run_afterglow({"--headless", "--keys", "esc-down@p300", "--trace", (dir / "whole.txt").string()});
  auto clip = run_afterglow(
      {"--headless", "--keys", "esc-down@p300", "--start", "globe", "--trace", (dir / "clip.txt").string()});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  ASSERT_EQ(clip.exit_code, 0) << clip.err;
  const std::string w = read_file(dir / "whole.txt"), c = read_file(dir / "clip.txt");
  ASSERT_NE(c.find("escape "), std::string::npos) << c;
  EXPECT_EQ(c, w.substr(w.find("present 261 globe 1 ")));
}

}  // namespace
}  // namespace ag
