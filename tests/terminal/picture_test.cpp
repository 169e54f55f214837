/*
 * Converts made-up full-size pictures and checks the colours within a tolerance or the marks of
 * the escape sequence, then checks how the output kind is chosen and how terminal replies are
 * parsed. A PictureConverter is made for one kind, and configure() gives it the box in cells and
 * the cell size in pixels before a picture is converted: to_cells() for symbols, to_graphics() for
 * sixels and Kitty. Choice and parsing are plain calls checked from tables, so no real terminal is
 * needed.
 */
#include "terminal/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "terminal/tty.h"

namespace ag {
namespace {

// The picture is stored line by line, kWidth pixels to a line, each 0xRRGGBB. `colour` is a plain
// function pointer, so a lambda passed here can't capture anything.
std::vector<u32> scanlines(u32 (*colour)(int x, int line)) {
  std::vector<u32> img(static_cast<std::size_t>(kWidth) * kScanLines);
  for (int line = 0; line < kScanLines; ++line)
    for (int x = 0; x < kWidth; ++x) img[static_cast<std::size_t>(line * kWidth + x)] = colour(x, line);
  return img;
}

// The largest difference in one channel, not the sum: 0x3C78B4 against 0x3C7AB3 gives 2. Channels
// are cast to int before subtracting, as an unsigned difference below zero would wrap.
int channel_distance(u32 a, u32 b) {
  int d = 0;
  for (int s : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
  return d;
}

TEST(PictureConverter, AUniformPictureIsOneBackgroundEverywhere) {
  PictureConverter p(TerminalKind::Symbols);
  p.configure(20, 8, 10, 20);
  std::vector<Cell> cells;
  p.to_cells(scanlines([](int, int) { return 0x3C78B4u; }), cells);
  // 20 columns times 8 rows. It has to be an ASSERT, as the loop below would pass unseen over an
  // empty result.
  ASSERT_EQ(cells.size(), 160u);
  for (const Cell& c : cells) {
    EXPECT_LE(channel_distance(c.top, 0x3C78B4), 2);
    EXPECT_LE(channel_distance(c.bottom, 0x3C78B4), 2);
  }
}

TEST(PictureConverter, EachCellShowsTwoPixelRows) {
  // 4 x 2 cells of 80 x 200 scan lines each; the upper half of every cell
  // row is one colour and the lower half another.
  PictureConverter p(TerminalKind::Symbols);
  p.configure(4, 2, 10, 20);
  std::vector<Cell> cells;
  p.to_cells(scanlines([](int, int line) { return (line % 200) < 100 ? 0xF00000u : 0x0000F0u; }), cells);
  ASSERT_EQ(cells.size(), 8u);
  for (const Cell& c : cells) {
    // The two colours differ by 240 in red and in blue, so a bound of 24 allows some blending but
    // still fails when the halves are swapped.
    EXPECT_LE(channel_distance(c.top, 0xF00000), 24) << std::hex << c.top;
    EXPECT_LE(channel_distance(c.bottom, 0x0000F0), 24) << std::hex << c.bottom;
  }
}

TEST(PictureConverter, LeftAndRightHalvesLandInTheirColumns) {
  PictureConverter p(TerminalKind::Symbols);
  p.configure(16, 6, 10, 20);
  std::vector<Cell> cells;
  p.to_cells(scanlines([](int x, int) { return x < 160 ? 0xFFFFFFu : 0x000000u; }), cells);
  // A column is 20 pixels wide: column 2 covers x 40 to 59 and column 13 covers 260 to 279, both
  // well away from the edge at 160. Cells are stored row by row, 16 to a row.
  for (int y = 0; y < 6; ++y) {
    EXPECT_LE(channel_distance(cells[static_cast<std::size_t>(y * 16 + 2)].bottom, 0xFFFFFF), 8);
    EXPECT_LE(channel_distance(cells[static_cast<std::size_t>(y * 16 + 13)].bottom, 0x000000), 8);
  }
}

TEST(PictureConverter, SixelsCoverTheBoxInPixels) {
  PictureConverter p(TerminalKind::Sixels);
  // 8 cells of 10 pixels make the width of 80 looked for in the output.
  p.configure(8, 3, 10, 20);
  std::string out;
  p.to_graphics(scanlines([](int x, int) { return x < 160 ? 0xFF0000u : 0x00FF00u; }), out);
  // Needed before the substr below: with fewer than two bytes, size() - 2 would wrap and substr
  // would throw.
  ASSERT_GT(out.size(), 10u);
  EXPECT_EQ(out.rfind("\x1bP", 0), 0u) << "a sixel image is a DCS string";
  EXPECT_EQ(out.substr(out.size() - 2), "\x1b\\");
  // Raster attributes: pixel aspect 1:1, 80 pixels wide.
  EXPECT_NE(out.find("\"1;1;80;"), std::string::npos) << out.substr(0, 40);
}

// The box goes out as columns and rows, c and r, just as configure() got it, and not in pixels.
// The image data itself is not checked.
TEST(PictureConverter, KittyImagesNameTheirBoxInCells) {
  PictureConverter p(TerminalKind::Kitty);
  p.configure(40, 15, 10, 20);
  std::string out;
  p.to_graphics(scanlines([](int, int) { return 0x808080u; }), out);
  EXPECT_EQ(out.rfind("\x1b_G", 0), 0u);
  EXPECT_NE(out.find("c=40,r=15"), std::string::npos) << out.substr(0, 60);
}

struct KindCase {
  const char* requested;
  // Filled by position in the table, so the order matters: two of these swapped would still
  // compile.
  bool answered, da_sixels, env_kitty, env_sixels, multiplexer;
  TerminalKind expected;
};

class ChooseKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ChooseKind, TheRequestedKindOrTheBestTheTerminalHas) {
  const KindCase& c = GetParam();
  EXPECT_EQ(choose_terminal_kind(c.requested, c.answered, c.da_sixels, {c.env_kitty, c.env_sixels}, c.multiplexer),
            c.expected);
}

// A named kind wins over all that was detected, even in a multiplexer. With auto, Kitty is given
// up inside a multiplexer, while sixels from the terminal's own reply are kept there. Sixels from
// the environment count only when the terminal did not answer and there is no multiplexer; an
// answer without sixels overrules them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseKind,
    ::testing::Values(KindCase{"symbols", true, true, true, true, false, TerminalKind::Symbols},
                      KindCase{"sixels", true, false, false, false, true, TerminalKind::Sixels},
                      KindCase{"kitty", true, false, false, false, true, TerminalKind::Kitty},
                      KindCase{"auto", true, false, true, false, false, TerminalKind::Kitty},
                      KindCase{"auto", true, false, true, false, true, TerminalKind::Symbols},
                      KindCase{"auto", true, true, false, false, false, TerminalKind::Sixels},
                      KindCase{"auto", true, true, false, false, true, TerminalKind::Sixels},
                      KindCase{"auto", true, false, false, true, false, TerminalKind::Symbols},
                      KindCase{"auto", false, false, false, true, false, TerminalKind::Sixels},
                      KindCase{"auto", false, false, false, true, true, TerminalKind::Symbols},
                      KindCase{"auto", false, false, false, false, false, TerminalKind::Symbols}));

struct ReplyCase {
  const char* what;
  std::string bytes;
  bool answered, sixels;
  int cell_width, cell_height;
  // Empty both when no cursor report came and when the report says the mode is not known, so false
  // means a cursor reported as hidden.
  std::optional<bool> cursor_visible;
};

class ProbeReplies : public ::testing::TestWithParam<ReplyCase> {};

// The parser gets all bytes at once and must step over keys typed between the replies, such as the
// a, b and space in one of the cases.
TEST_P(ProbeReplies, AreReadFromWhatTheTerminalSent) {
  const ReplyCase& c = GetParam();
  const ProbeReply r = parse_probe_reply(c.bytes);
  EXPECT_EQ(r.answered, c.answered) << c.what;
  EXPECT_EQ(r.sixels, c.sixels) << c.what;
  EXPECT_EQ(r.cell_width, c.cell_width) << c.what;
  EXPECT_EQ(r.cell_height, c.cell_height) << c.what;
  EXPECT_EQ(r.cursor_visible, c.cursor_visible) << c.what;
}

// In a device attributes reply the first number is the class and only later ones are features:
// ?62;4;22c has sixels, ?4;6c has not. A size reply that starts with 6 gives height before width,
// so 6;20;9 is a cell 9 wide and 20 high. For the cursor mode 25, 1 means shown, 2 hidden and 0
// not known.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeReplies,
    ::testing::Values(ReplyCase{"nothing", "", false, false, 0, 0, std::nullopt},
                      ReplyCase{"tmux", "\x1b[?1;2c", true, false, 0, 0, std::nullopt},
                      ReplyCase{"a sixel terminal", "\x1b[?62;4;22c", true, true, 0, 0, std::nullopt},
                      ReplyCase{"class 4 is no sixel feature", "\x1b[?4;6c", true, false, 0, 0, std::nullopt},
                      ReplyCase{"all three, keys between", "a\x1b[?25;2$yb\x1b[6;20;9t \x1b[?64;1;4c", true, true, 9, 20,
                                false},
                      ReplyCase{"cursor shown", "\x1b[?25;1$y\x1b[?1;2c", true, false, 0, 0, true},
                      ReplyCase{"mode not known", "\x1b[?25;0$y\x1b[?1;2c", true, false, 0, 0, std::nullopt},
                      ReplyCase{"a window size is no cell size", "\x1b[4;480;640t\x1b[?1c", true, false, 0, 0,
                                std::nullopt}));

}  // namespace
}  // namespace ag
