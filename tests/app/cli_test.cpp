/*
 * Checks the parsers for key scripts and command lines by calling them directly, without starting
 * the program. Key lists are checked for their scan codes, their order by poll and the message for
 * a bad item. Command lines go through a table that says whether each is accepted and, if not,
 * what the message must mention; separate tests then look at the values stored in the options.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

#include "app/keys.h"

namespace ag {
namespace {

TEST(Keys, ParsesNamesActionsAndPolls) {
  std::string error;
  // The list is out of order on purpose, with two events at poll 3. The result has polls 1, 2, 3,
  // 3, 9, and Esc stays before Space because it was written first.
  auto k = parse_keys("esc-down@p3,a-up@p1,space-down@p3,0-down@p9,enter-up@p2", error);
  ASSERT_TRUE(k) << error;
  ASSERT_EQ(k->size(), 5u);
  // Sorted by poll, stable for equal polls.
  EXPECT_EQ((*k)[0].poll, 1u);
  // A release is the make code with the top bit set: 0x1E | 0x80 is 0x9E.
  EXPECT_EQ((*k)[0].scan_code, 0x1E | 0x80);
  EXPECT_EQ((*k)[1].scan_code, 0x1C | 0x80);
  EXPECT_EQ((*k)[2].scan_code, 0x01);
  EXPECT_EQ((*k)[3].scan_code, 0x39);
  EXPECT_EQ((*k)[4].scan_code, 0x0B);
}

TEST(Keys, SetOneCodesOfNamedKeys) {
  struct C {
    const char* name;
    u8 code;
  };
  // The digit 0 comes after 9 on the keyboard's top row, so its code is 0x0B, not one below that
  // of 1.
  for (C c : {C{"esc", 0x01}, C{"1", 0x02}, C{"9", 0x0A}, C{"0", 0x0B}, C{"q", 0x10}, C{"p", 0x19}, C{"a", 0x1E},
              C{"l", 0x26}, C{"z", 0x2C}, C{"m", 0x32}, C{"space", 0x39}, C{"enter", 0x1C}}) {
    auto code = scan_code_of(c.name);
    ASSERT_TRUE(code) << c.name;
    EXPECT_EQ(*code, c.code) << c.name;
  }
  EXPECT_FALSE(scan_code_of("foo"));
  // This lookup takes lower case only: "a" is found above, "A" is not.
  EXPECT_FALSE(scan_code_of("A"));
}

TEST(Keys, BadItemsAreRejectedNamingTheItem) {
  // Polls count from 1, so p0 is refused. An empty list and a trailing comma are errors too, and
  // the last item has a number too large for 32 bits.
  for (const char* bad : {"esc-down@", "foo-down@p3", "esc-down@3", "esc-sideways@p1", "esc@p1", "esc-down@p0",
                          "esc-down@p1x", "esc-down@p1,", "", "esc-down@p-1", "esc-down@p99999999999"}) {
    std::string error;
    EXPECT_FALSE(parse_keys(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  std::string error;
  // A valid item in front must not hide the bad one: the message has to quote the item that
  // failed, not the first in the list.
  parse_keys("esc-down@p1,foo-down@p3", error);
  EXPECT_NE(error.find("foo-down@p3"), std::string::npos) << error;
}

// One row of the table. error_part is read only when ok is false, so accepted rows leave it empty.
struct CliCase {
  std::vector<std::string> args;
  bool ok;
  const char* error_part;  // a piece of the message naming the problem
};

class CommandLine : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, AcceptsOrNamesTheProblem) {
  const CliCase& c = GetParam();
  ParseResult r = parse_command_line(c.args);
  EXPECT_EQ(r.options.has_value(), c.ok) << r.error;
  if (!c.ok) {
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << r.error;
  }
}

// Parsing opens no files, so names such as t.txt and a.mp4 need not exist.
INSTANTIATE_TEST_SUITE_P(
    Args, CommandLine,
    ::testing::Values(CliCase{{}, true, ""}, CliCase{{"--headless", "--trace", "t.txt"}, true, ""},
                      CliCase{{"--headless", "--trace=t.txt", "--keys=esc-down@p1"}, true, ""},
                      CliCase{{"--fps", "0"}, true, ""}, CliCase{{"--terminal=kitty"}, true, ""},
                      CliCase{{"--terminal"}, true, ""}, CliCase{{"--size", "640x480", "--record", "a.mp4"}, true, ""},
                      CliCase{{"--bogus"}, false, "--bogus"}, CliCase{{"stray"}, false, "stray"},
                      CliCase{{"--trace"}, false, "--trace"}, CliCase{{"--fps", "-1"}, false, "--fps"},
                      CliCase{{"--fps", "abc"}, false, "abc"}, CliCase{{"--scale", "0"}, false, "--scale"},
                      CliCase{{"--size", "10x"}, false, "10x"}, CliCase{{"--keys", "esc-down@"}, false, "esc-down@"},
                      CliCase{{"--keys", "foo-down@p3"}, false, "foo-down@p3"},
                      CliCase{{"--headless", "--record", "a.mp4"}, false, "conflicts"},
                      CliCase{{"--headless", "--terminal"}, false, "conflicts"},
                      CliCase{{"--help=yes"}, false, "takes no value"},
                      CliCase{{"--terminal=vt100"}, false, "vt100"},
                      CliCase{{"--record", "a.gif", "--jobs", "0"}, false, "--jobs"},
                      CliCase{{"--record", "a.gif", "--jobs", "two"}, false, "two"},
                      CliCase{{"-root"}, true, ""}, CliCase{{"--window-id", "0x2a"}, true, ""},
                      CliCase{{"-root", "--window-id", "7"}, false, "conflicts"},
                      CliCase{{"-root", "--headless"}, false, "conflicts"},
                      CliCase{{"--root", "--keys", "esc-down@p1"}, false, "takes no keys"},
                      CliCase{{"--window-id", "9", "--keys", "a-down@p1"}, false, "takes no keys"},
                      // Only -root has the one-dash form; the rest stays GNU style.
                      CliCase{{"-fps", "0"}, false, "-fps"}, CliCase{{"-root=1"}, false, "-root=1"}));

// Uses both ways to give a value, --fps=70 and --trace out.txt, and checks that one --size fills
// both width and height.
TEST(CommandLine, ValuesLandInTheOptions) {
  ParseResult r = parse_command_line({"--headless", "--fps=70", "--trace", "out.txt", "--keys", "esc-down@p300"});
  ASSERT_TRUE(r.options);
  EXPECT_EQ(r.options->mode, RunMode::Headless);
  EXPECT_EQ(r.options->fps, 70u);
  EXPECT_EQ(r.options->trace_path, "out.txt");
  ASSERT_EQ(r.options->keys.size(), 1u);
  EXPECT_EQ(r.options->keys[0].poll, 300u);
  ParseResult s = parse_command_line({"--record", "x.gif", "--size=320x240", "--jobs", "3"});
  ASSERT_TRUE(s.options);
  EXPECT_EQ(s.options->mode, RunMode::Record);
  EXPECT_EQ(s.options->width, 320u);
  EXPECT_EQ(s.options->height, 240u);
  EXPECT_EQ(s.options->jobs, 3u);
}

TEST(CommandLine, AScreensaverWindowLoopsWithoutBeingAsked) {
  // The last row also passes --loop, so asking for what is already implied must not be an error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-root"}, {"--root"}, {"--window-id", "0x400001"}, {"--window-id=12", "--loop"}}) {
    ParseResult r = parse_command_line(args);
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->mode, RunMode::Window);
    EXPECT_TRUE(r.options->loop) << args[0];
    // root is expected exactly when the first argument contains that word: true for -root and
    // --root, false for both --window-id forms.
    EXPECT_EQ(r.options->root, args[0].find("root") != std::string::npos);
  }
  // The counterpart: an ordinary window does not loop unless asked, so the default cannot simply
  // be true.
  ParseResult plain = parse_command_line({});
  ASSERT_TRUE(plain.options);
  EXPECT_FALSE(plain.options->loop);
}

}  // namespace
}  // namespace ag
