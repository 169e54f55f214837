// The whole show's trace against the committed golden traces: any change to
// a pixel, a palette or the data block shows up with the scene and frame
// where it began. Regenerate deliberately with tools/regen-golden.sh.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "driver/show.h"
#include "headless/host.h"
#include "app/keys.h"

namespace ag {
namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> played(const std::string& keys) {
  std::vector<KeyEvent> events;
  if (!keys.empty()) {
    std::string error;
    auto parsed = parse_keys(keys, error);
    EXPECT_TRUE(parsed) << error;
    if (parsed) events = *parsed;
  }
  HeadlessHost host(events);
  std::vector<std::string> trace;
  Show show(host, [&](std::string_view l) { trace.emplace_back(l); });
  EXPECT_EQ(show.run(), 0);
  return trace;
}

struct Golden {
  const char* file;
  const char* keys;
};

class GoldenTrace : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenTrace, MatchesLineByLine) {
  const auto expected = lines_of(std::string(AFTERGLOW_SOURCE_DIR) + "/tests/golden/" + GetParam().file);
  ASSERT_FALSE(expected.empty()) << "missing golden trace " << GetParam().file;
  const auto actual = played(GetParam().keys);
  const std::size_t n = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i)
    ASSERT_EQ(actual[i], expected[i]) << "first difference at line " << i + 1 << " of " << GetParam().file;
  EXPECT_EQ(actual.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Show, GoldenTrace,
                         ::testing::Values(Golden{"show.trace", ""}, Golden{"show-esc-p300.trace", "esc-down@p300"}),
                         [](const auto& param_info) { return std::string(param_info.param.keys[0] ? "esc_p300" : "full"); });

}  // namespace
}  // namespace ag
