// The page's URL parameters: each reaches the options exactly as its
// command-line option does, and a bad one gives one line naming it.
#include "picture/message.h"
#include "web/params.h"

#include <gtest/gtest.h>

#include <optional>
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

// t= takes a moment as --at does, its '+' typed as such or escaped; loop=1
// is --loop; bench=seek times seeks.
TEST(PageQuery, MomentsLoopsAndTheSeekBenchmark) {
  const struct {
    const char* query;
    std::optional<SceneId> scene;
    double seconds;
  } moments[] = {
      {"t=31.5", std::nullopt, 31.5},
      {"t=0:31.5", std::nullopt, 31.5},
      {"t=globe", SceneId::Globe, 0},
      {"t=globe+3.5", SceneId::Globe, 3.5},
      {"t=globe%2B0:03", SceneId::Globe, 3},
  };
  for (const auto& m : moments) {
    std::string error;
    const auto p = parse_page_query(m.query, error);
    ASSERT_TRUE(p) << m.query << ": " << error;
    ASSERT_TRUE(p->run.at) << m.query;
    EXPECT_EQ(p->run.at->scene, m.scene) << m.query;
    EXPECT_DOUBLE_EQ(p->run.at->seconds, m.seconds) << m.query;
    EXPECT_FALSE(p->run.loop);
  }
  std::string error;
  auto p = parse_page_query("loop=1&start=globe&stop=drift&t=globe+2", error);
  ASSERT_TRUE(p) << error;
  EXPECT_TRUE(p->run.loop);
  EXPECT_EQ(p->run.clip.first, SceneId::Globe);
  EXPECT_EQ(p->run.clip.last, SceneId::Drift);
  p = parse_page_query("bench=seek", error);
  ASSERT_TRUE(p) << error;
  EXPECT_TRUE(p->bench_seek);
  EXPECT_EQ(p->bench, 0u);
}

// The command line's words become the page's, in messages that come from
// the show's map ("--at 99 is past the end ... at --fps 35").
TEST(PageQuery, MessagesNameTheParameters) {
  EXPECT_EQ(in_page_words("--at 99 is past the end: the show ends at 0:48 (at --fps 35); give an earlier moment"),
            "t=99 is past the end: the show ends at 0:48 (at fps=35); give an earlier moment");
  EXPECT_EQ(in_page_words("--stop globe comes before --start drift"), "stop=globe comes before start=drift");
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
      {"bench=101", "parameter 'bench' needs a whole number from 0 to 100 or 'seek', not '101'"},
      {"t=soon", "parameter 't' needs a moment of the show"},
      {"t=globe%2B", "parameter 't' needs a moment of the show"},
      {"loop=2", "parameter 'loop' takes 0 or 1, not '2'"},
      {"fps=3%4", "bad percent escape in parameter 'fps=3%4'"},
      {"colour=red", "unknown parameter 'colour' (known: fps, keys, start, stop, t, loop, speed, look, integer, trace, bench)"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_page_query(c.query, error)) << c.query;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.query << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.query << ": " << error;
  }
}

// Every byte of a message a person can read: no newline, no escape
// sequence, nothing past ASCII.
bool printable(const std::string& s) {
  for (const char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

TEST(PageQuery, TheUrlsTextIsQuotedEscapedAndCutShort) {
  const std::string long_x(2'000'000, 'x');
  const struct {
    std::string query;
    std::string message;
  } cases[] = {
      {"colour%1B%5B31m%0A=1", "unknown parameter 'colour\\x1B[31m\\n' (known: "},
      {"trace=yes%0D%0Ano", "parameter 'trace' takes 0 or 1, not 'yes\\r\\nno'"},
      {"integer=%00", "parameter 'integer' takes 0 or 1, not '\\x00'"},
      // Past ASCII too: a C1 control and a bidirectional override.
      {"bench=%C2%9B%E2%80%AE", "not '\\u{009B}\\u{202E}'"},
      // A backslash doubled, so that an escape in the message is always one.
      {"bench=a\\x41", "not 'a\\\\x41'"},
      {"fps=1%0A%4", "bad percent escape in parameter 'fps=1%0A%4'"},
      // Whole up to the limit, cut short beyond it, never inside an escape.
      {"bench=" + std::string(kQuotedMax - 1, '7'), "not '" + std::string(kQuotedMax - 1, '7') + "'"},
      {"bench=" + std::string(kQuotedMax + 1, '7'), "...' (" + std::to_string(kQuotedMax + 1) + " bytes)"},
      {"trace=" + std::string(kQuotedMax - 3, 'x') + "%01", "x...' (" + std::to_string(kQuotedMax - 2) + " bytes)"},
      {"trace=" + long_x, "...' (2000000 bytes)"},
      {long_x + "=1", "...' (2000000 bytes) (known: "},
      {"fps=0&" + long_x + "%", "bad percent escape in parameter 'xxx"},
  };
  for (const auto& c : cases) {
    const std::string shown = c.query.substr(0, 40);
    std::string error;
    EXPECT_FALSE(parse_page_query(c.query, error)) << shown;
    EXPECT_NE(error.find(c.message), std::string::npos) << shown << ": " << error;
    EXPECT_TRUE(printable(error)) << shown << ": " << error;
    EXPECT_LE(error.size(), kMessageMax) << shown;
  }
}

TEST(PageQuery, AQueryIsTakenUpToItsLimit) {
  // As many key events as the command line takes, each as long as one gets,
  // fit.
  std::string keys = "?keys=";
  for (int i = 0; i < 100'000; ++i) keys += i ? ",scrolllock-down%40p4294967295" : "scrolllock-down%40p4294967295";
  ASSERT_LE(keys.size(), kPageQueryLimit);
  std::string error;
  auto p = parse_page_query(keys, error);
  ASSERT_TRUE(p) << error.substr(0, 200);
  EXPECT_EQ(p->run.keys.size(), 100'000u);

  // Empty items pad a query to any length: at the limit it plays, one byte
  // over it is refused in one line, whatever the parameters.
  std::string query = "?fps=0";
  query.resize(kPageQueryLimit, '&');
  p = parse_page_query(query, error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->run.fps, 0u);
  query += '&';
  EXPECT_FALSE(parse_page_query(query, error));
  EXPECT_EQ(error, "the URL's parameters are longer than the page takes (4 MiB)");
  EXPECT_FALSE(parse_page_query(std::string(kPageQueryLimit + 1, 'x'), error));
  EXPECT_EQ(error, "the URL's parameters are longer than the page takes (4 MiB)");
}

TEST(PageQuery, TheHelpNamesEveryParameter) {
  const std::string help = page_parameter_help();
  for (const char* name : {"fps=", "keys=", "start=", "stop=", "t=", "loop=", "speed=", "look=", "integer=", "trace=", "bench=", "bench=seek"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace ag
