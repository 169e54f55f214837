// The page's URL parameters: each reaches the options exactly as its
// command-line option does, and a bad one gives one line naming it.
#include "web/params.h"

#include <gtest/gtest.h>

#include <string>

namespace ag {
namespace {

TEST(PageQuery, ParametersBecomeTheCommandLinesOptions) {
  std::string error;
  auto p = parse_page_query("?fps=0&keys=esc-down%40p300,space-up@p301&trace=1&start=globe&stop=drift&speed=0.5&look=crt",
                            error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->run.fps, 0u);
  ASSERT_EQ(p->run.keys.size(), 2u);
  EXPECT_EQ(p->run.keys[0].poll, 300u);
  EXPECT_EQ(p->run.keys[0].scan_code, 0x01);
  EXPECT_EQ(p->run.keys[1].scan_code, 0x39 | 0x80);
  EXPECT_TRUE(p->trace);
  EXPECT_EQ(p->run.clip.first, SceneId::Globe);
  EXPECT_EQ(p->run.clip.last, SceneId::Drift);
  EXPECT_EQ(p->run.speed, 0.5);
  EXPECT_EQ(p->run.look, Look::Crt);
  EXPECT_FALSE(p->run.integer_scale);
  EXPECT_EQ(p->bench, 0u);

  // No query: the command line's defaults. Empty items and a bare flag.
  p = parse_page_query("", error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->run.fps, 35u);
  EXPECT_TRUE(p->run.clip.whole());
  EXPECT_EQ(p->run.look, Look::Sharp);
  EXPECT_FALSE(p->trace);
  p = parse_page_query("integer&&trace=0&bench=3&", error);
  ASSERT_TRUE(p) << error;
  EXPECT_TRUE(p->run.integer_scale);
  EXPECT_FALSE(p->trace);
  EXPECT_EQ(p->bench, 3u);
}

TEST(PageQuery, ABadParameterIsNamedInOneLine) {
  const struct {
    const char* query;
    const char* message;
  } cases[] = {
      {"fps=fast", "parameter 'fps' needs a whole number from 0 to 1000, not 'fast'"},
      {"fps=1001", "parameter 'fps' needs a whole number from 0 to 1000, not '1001'"},
      {"keys=esc-down@p0", "parameter 'keys': bad key event 'esc-down@p0'"},
      {"keys=@session.keys", "parameter 'keys' takes a key list, not a file"},
      {"trace=yes", "parameter 'trace' takes 0 or 1, not 'yes'"},
      {"integer=2", "parameter 'integer' takes 0 or 1, not '2'"},
      {"speed=5", "parameter 'speed' needs a number from 0.25 to 4, not '5'"},
      {"speed=2x", "parameter 'speed' needs a number from 0.25 to 4, not '2x'"},
      {"start=intro", "parameter 'start' needs a scene (bolts, terrain"},
      {"start=spiral&stop=terrain", "stop=terrain comes before start=spiral"},
      {"look=soft", "parameter 'look' takes sharp, smooth or crt, not 'soft'"},
      {"bench=101", "parameter 'bench' needs a whole number from 0 to 100, not '101'"},
      {"fps=3%4", "bad percent escape in parameter 'fps=3%4'"},
      {"colour=red", "unknown parameter 'colour' (known: fps, keys, start, stop, speed, look, integer, trace, bench)"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_page_query(c.query, error)) << c.query;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.query << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.query << ": " << error;
  }
}

TEST(PageQuery, TheHelpNamesEveryParameter) {
  const std::string help = page_parameter_help();
  for (const char* name : {"fps=", "keys=", "start=", "stop=", "speed=", "look=", "integer=", "trace=", "bench="})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace ag
