// `afterglow --bench`: plays the show and reports every scene it played, the
// whole show and the first present; an Esc ends each run early, and then
// only the scenes that were reached are reported.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace ag {
namespace {

using testing::run_afterglow;

// Lines of the report that start with `word`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& word) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(word, 0) == 0) out.push_back(line);
  return out;
}

// The presents column of a scene's line.
unsigned presents_of(const std::string& line) {
  std::istringstream in(line);
  std::string name;
  double wall = 0;
  unsigned presents = 0;
  in >> name >> wall >> presents;
  return presents;
}

TEST(BenchMode, ReportsEveryScenePlayedAndTheWholeShow) {
  const auto r = run_afterglow({"--bench"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const char* scenes[] = {"bolts", "terrain", "globe", "cardflip", "drift", "spiral", "noisereveal"};
  const unsigned presents[] = {100, 160, 130, 124, 500, 36, 200};
  for (int i = 0; i < 7; ++i) {
    const auto lines = lines_starting(r.out, scenes[i]);
    ASSERT_EQ(lines.size(), 1u) << scenes[i] << "\n" << r.out;
    EXPECT_EQ(presents_of(lines[0]), presents[i]) << lines[0];
  }
  const auto whole = lines_starting(r.out, "whole show ");
  ASSERT_FALSE(whole.empty()) << r.out;
  std::istringstream in(whole[0].substr(std::string("whole show").size()));
  double wall = 0;
  unsigned total = 0;
  in >> wall >> total;
  EXPECT_EQ(total, 1250u);
  EXPECT_EQ(lines_starting(r.out, "first present:").size(), 1u) << r.out;
}

TEST(BenchMode, AnEscEndsEachRunWhereItIsHeld) {
  // Poll 150 is the Terrain scene's 50th frame.
  const auto r = run_afterglow({"--bench", "--keys", "esc-down@p150"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(lines_starting(r.out, "bolts").size(), 1u) << r.out;
  const auto terrain = lines_starting(r.out, "terrain");
  ASSERT_EQ(terrain.size(), 1u) << r.out;
  EXPECT_EQ(presents_of(terrain[0]), 50u);
  EXPECT_TRUE(lines_starting(r.out, "globe").empty()) << r.out;
}

}  // namespace
}  // namespace ag
