/*
 * Checks how a picture is fitted into a character terminal and how its frames become escape
 * sequences. The geometry and cell tests call pure functions with worked values. The writer tests
 * run frames through a CellWriter and judge the bytes either directly or by feeding them to a
 * small emulated terminal, whose cells are read back as pixel pairs and compared with the frame.
 * Writer and emulator both live through a whole run of frames, so cursor and colours left by one
 * update are the starting point of the next.
 */
#include "terminal/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace ag {
namespace {

TEST(FitPicture, ExactBoxesOfTypicalTerminals) {
  // Cells twice as tall as wide: 25 rows of 4:3 are 25 * 2 * 4 / 3 = 66.7
  // cells wide; 60 rows are 160.
  EXPECT_EQ(fit_picture(80, 25, 2.0), (CellBox{6, 0, 67, 25}));
  EXPECT_EQ(fit_picture(200, 60, 2.0), (CellBox{20, 0, 160, 60}));
  // A tall terminal is filled across: 80 wide is 30 rows.
  EXPECT_EQ(fit_picture(80, 60, 2.0), (CellBox{0, 15, 80, 30}));
  // One column calls for 1 * 3 / 4 / 2 = 0.375 rows, which would round to none; a box keeps at
  // least one row.
  EXPECT_EQ(fit_picture(1, 1, 2.0), (CellBox{0, 0, 1, 1}));
}

TEST(FitPicture, AnySizeGivesTheLargestCentredFourToThreeBox) {
  for (double aspect : {1.0, 2.0, 2.25}) {
    for (int cols = 4; cols <= 300; cols += 7) {
      for (int rows = 4; rows <= 120; rows += 5) {
        const CellBox b = fit_picture(cols, rows, aspect);
        SCOPED_TRACE(::testing::Message() << cols << "x" << rows << " aspect " << aspect);
        ASSERT_GE(b.col, 0);
        ASSERT_GE(b.row, 0);
        ASSERT_LE(b.col + b.cols, cols);
        ASSERT_LE(b.row + b.rows, rows);
        // Centred to within one cell.
        EXPECT_LE(std::abs((cols - b.cols - b.col) - b.col), 1);
        EXPECT_LE(std::abs((rows - b.rows - b.row) - b.row), 1);
        // One side fills the terminal.
        EXPECT_TRUE(b.cols == cols || b.rows == rows);
        // 4:3 to within the rounding of whole cells.
        const double ratio = b.cols / (b.rows * aspect);
        // Rounding a side to whole cells shifts the ratio by up to about one part in that side's
        // length, so the two shares add up. For 67 x 25 at aspect 2 the ratio is 67 / 50 = 1.34,
        // and the allowance is 4/3 * (1/67 + 1/25), about 0.073.
        const double tolerance = 1.0 / b.cols + 1.0 / b.rows;
        EXPECT_NEAR(ratio, 4.0 / 3.0, 4.0 / 3.0 * tolerance + 1e-9);
      }
    }
  }
}

TEST(Cell, EachCharacterPaintsItsHalves) {
  EXPECT_EQ(make_cell(' ', 0x123456, 0xABCDEF), (Cell{0xABCDEF, 0xABCDEF}));
  EXPECT_EQ(make_cell(kUpperHalf, 0x102030, 0x405060), (Cell{0x102030, 0x405060}));
  EXPECT_EQ(make_cell(kLowerHalf, 0x102030, 0x405060), (Cell{0x405060, 0x102030}));
  EXPECT_EQ(make_cell(kFullBlock, 0x102030, 0x405060), (Cell{0x102030, 0x102030}));
}

// A small terminal that understands what CellWriter may send: cursor
// positions (CUP, CUF), true-colour SGR and UTF-8 text, with the wrap of
// the last column done either the xterm way (a pending wrap) or at once.
class MiniTerminal {
 public:
  MiniTerminal(int cols, int rows, bool deferred_wrap)
      : cols_(cols), rows_(rows), deferred_(deferred_wrap), cells_(static_cast<std::size_t>(cols * rows)) {}

  // Cursor, colours and a pending wrap carry over from call to call, but an escape sequence must
  // be complete within one string.
  void feed(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, s.size());
        ASSERT_EQ(s[i + 1], '[');
        std::size_t k = i + 2;
        while (k < s.size() && (std::isdigit(static_cast<unsigned char>(s[k])) || s[k] == ';' || s[k] == '?')) ++k;
        ASSERT_LT(k, s.size());
        control(s.substr(i + 2, k - i - 2), s[k]);
        i = k + 1;
        continue;
      }
      char32_t c = 0;
      // The lead byte gives the length and the top bits, and each following byte adds six. The
      // upper half block is E2 96 80: 0xE2 & 0x0F is 2, then 0x96, then 0x2580.
      int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
      for (int j = 1; j < len; ++j) c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(j)]) & 0x3F);
      i += static_cast<std::size_t>(len);
      print(c);
    }
  }

  struct Shown {
    char32_t ch = 0;
    u32 fg = 0, bg = 0;
    bool fg_default = true, bg_default = true;
  };
  const Shown& at(int x, int y) const { return cells_[static_cast<std::size_t>(y * cols_ + x)]; }
  // The two pixels of a cell; false when a colour it shows is the default.
  bool pixels(int x, int y, Cell& c) const {
    // A space hides the foreground and a full block hides the background, so a default colour
    // there does no harm. A cell that was never printed has character 0 and default colours, and
    // so yields false.
    const Shown& s = at(x, y);
    const bool fg_used = s.ch != ' ';
    const bool bg_used = s.ch != kFullBlock;
    if ((fg_used && s.fg_default) || (bg_used && s.bg_default)) return false;
    switch (s.ch) {
      case ' ': c = {s.bg, s.bg}; return true;
      case kUpperHalf: c = {s.fg, s.bg}; return true;
      case kLowerHalf: c = {s.bg, s.fg}; return true;
      case kFullBlock: c = {s.fg, s.fg}; return true;
      default: return false;
    }
  }
  // Counts characters printed outside `box`, which has to be set before the first feed because
  // print() compares against it.
  int writes_outside = 0;
  CellBox box;

 private:
  void control(const std::string& params, char f) {
    std::vector<int> v;
    std::string cur;
    // The added ';' flushes the last parameter, and an empty one counts as 0: "11;37" gives {11,
    // 37} and "" gives {0}. So v has at least one entry, which the 'C' branch relies on.
    for (char c : params + ";") {
      if (c == ';') {
        v.push_back(cur.empty() ? 0 : std::stoi(cur));
        cur.clear();
      } else if (c != '?') {
        cur += c;
      }
    }
    if (f == 'H') {
      // Positions are sent counting from 1, and a missing or zero one means 1: "1H" is the top
      // left cell, "11;37H" is y 10, x 36.
      y_ = std::max(1, v.size() > 0 ? v[0] : 1) - 1;
      x_ = std::max(1, v.size() > 1 ? v[1] : 1) - 1;
      pending_wrap_ = false;
    } else if (f == 'C') {
      x_ = std::min(cols_ - 1, x_ + std::max(1, v[0]));
      pending_wrap_ = false;
    } else if (f == 'm') {
      // One sequence may set both colours: in 38;2;255;0;0;48;2;0;0;255 the first five numbers
      // make the foreground red and the next five the background blue. Codes other than 0 and
      // these two forms fail the test.
      for (std::size_t j = 0; j < v.size(); ++j) {
        if (v[j] == 0) {
          fg_default_ = bg_default_ = true;
        } else if ((v[j] == 38 || v[j] == 48) && j + 4 < v.size() && v[j + 1] == 2) {
          const u32 rgb = static_cast<u32>(v[j + 2] << 16 | v[j + 3] << 8 | v[j + 4]);
          if (v[j] == 38) {
            fg_ = rgb;
            fg_default_ = false;
          } else {
            bg_ = rgb;
            bg_default_ = false;
          }
          j += 4;
        } else {
          ADD_FAILURE() << "unexpected SGR " << params;
        }
      }
    } else if (f == 'h' || f == 'l') {
      // synchronized update marks: no effect on the cells
    } else {
      ADD_FAILURE() << "unexpected control " << params << f;
    }
  }

  void print(char32_t c) {
    // With a deferred wrap the cursor stays on the last column until the next character, and a
    // cursor move cancels the wrap. The two modes part when a move forward by one follows the last
    // column of 40: deferred stays at x 39, immediate lands on x 1 of the next row.
    if (pending_wrap_) {
      x_ = 0;
      y_ = std::min(rows_ - 1, y_ + 1);
      pending_wrap_ = false;
    }
    if (x_ < box.col || x_ >= box.col + box.cols || y_ < box.row || y_ >= box.row + box.rows) ++writes_outside;
    cells_[static_cast<std::size_t>(y_ * cols_ + x_)] = {c, fg_, bg_, fg_default_, bg_default_};
    if (x_ == cols_ - 1) {
      if (deferred_) {
        pending_wrap_ = true;
      } else {
        x_ = 0;
        y_ = std::min(rows_ - 1, y_ + 1);
      }
    } else {
      ++x_;
    }
  }

  int cols_, rows_;
  bool deferred_;
  std::vector<Shown> cells_;
  int x_ = 0, y_ = 0;
  bool pending_wrap_ = false;
  u32 fg_ = 0, bg_ = 0;
  bool fg_default_ = true, bg_default_ = true;
};

// Frames that change a little or a lot, from a few colours (two of them
// close), as the show's pictures do.
std::vector<Cell> next_frame(std::vector<Cell> f, std::mt19937& rng, int change_percent) {
  std::uniform_int_distribution<int> pct(0, 99), colour(0, 4);
  // The first two differ by at most 6 in a channel, so a change between them may be skipped at
  // tolerance 8 but must be sent at 0.
  static const u32 colours[5] = {0x000000, 0x060306, 0xFF0000, 0x00FF80, 0x203040};
  for (Cell& c : f) {
    if (pct(rng) >= change_percent) continue;
    c.top = colours[colour(rng)];
    // About 44 % of the repainted cells get a single colour: 30 % by the copy, and a fifth of the
    // other 70 % by chance.
    c.bottom = pct(rng) < 30 ? c.top : colours[colour(rng)];
  }
  return f;
}

// The largest difference in one channel, not the sum: 0x404040 and 0x484848 are 8 apart. The
// channels are made signed first, since an unsigned subtraction would wrap.
int channel_distance(u32 a, u32 b) {
  int d = 0;
  for (int s : {0, 8, 16})
    d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
  return d;
}

// Compares with the wanted frame itself, not with the one before, so small skipped changes may not
// add up beyond the tolerance. `f` is laid out by the box's width, while the terminal is read at
// the box's offset.
void expect_shows(const MiniTerminal& t, const CellBox& b, const std::vector<Cell>& f, int tolerance, int frame) {
  for (int y = 0; y < b.rows; ++y)
    for (int x = 0; x < b.cols; ++x) {
      const Cell& want = f[static_cast<std::size_t>(y * b.cols + x)];
      Cell got;
      SCOPED_TRACE(::testing::Message() << "frame " << frame << " cell " << x << "," << y);
      ASSERT_TRUE(t.pixels(b.col + x, b.row + y, got));
      ASSERT_LE(channel_distance(got.top, want.top), tolerance);
      ASSERT_LE(channel_distance(got.bottom, want.bottom), tolerance);
    }
}

struct WriterCase {
  int term_cols, term_rows;
  CellBox box;
  bool deferred_wrap;
  int tolerance;
};

class Writer : public ::testing::TestWithParam<WriterCase> {};

TEST_P(Writer, TheTerminalEndsUpShowingEveryFrameAndNothingOutsideTheBoxIsTouched) {
  const WriterCase& c = GetParam();
  MiniTerminal term(c.term_cols, c.term_rows, c.deferred_wrap);
  term.box = c.box;
  CellWriter w;
  w.set_tolerance(c.tolerance);
  w.reset(c.box, c.term_cols);
  // A fixed seed makes the frames repeat from run to run.
  std::mt19937 rng(1234);
  std::vector<Cell> frame(static_cast<std::size_t>(c.box.cols * c.box.rows), Cell{});
  for (int i = 0; i < 40; ++i) {
    // In each group of four frames the first repaints every cell, the second about 30 % and the
    // other two about 3 %, so both long runs and scattered single cells are written.
    frame = next_frame(frame, rng, i % 4 == 0 ? 100 : i % 4 == 1 ? 30 : 3);
    std::string out;
    w.update(frame, out);
    term.feed(out);
    expect_shows(term, c.box, frame, c.tolerance, i);
  }
  EXPECT_EQ(term.writes_outside, 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, Writer,
                         ::testing::Values(WriterCase{80, 25, {6, 0, 67, 25}, true, 0},
                                           WriterCase{80, 25, {6, 0, 67, 25}, true, 8},
                                           // a box that reaches the right edge, with both kinds of wrap
                                           WriterCase{40, 12, {0, 1, 40, 10}, true, 0},
                                           WriterCase{40, 12, {0, 1, 40, 10}, false, 0},
                                           WriterCase{40, 12, {0, 1, 40, 10}, false, 8},
                                           WriterCase{30, 10, {10, 2, 20, 7}, false, 0}));

TEST(Writer, OnlyChangedCellsAreSent) {
  const CellBox box{6, 0, 67, 25};
  CellWriter w;
  w.reset(box, 80);
  std::vector<Cell> frame(static_cast<std::size_t>(box.cols * box.rows), Cell{0x112233, 0x445566});
  std::string first;
  w.update(frame, first);
  EXPECT_GT(first.size(), frame.size()) << "the first frame draws every cell";
  std::string same;
  w.update(frame, same);
  EXPECT_TRUE(same.empty());
  // Box row 10, column 30 lies at terminal column 6 + 30 = 36 counting from 0, hence the 11;37 in
  // the bound below. A cell of one colour can be a space, which needs just the background; the
  // bound comes to 24 bytes.
  frame[10 * box.cols + 30] = Cell{0xFF0000, 0xFF0000};
  std::string one;
  w.update(frame, one);
  EXPECT_FALSE(one.empty());
  // A cursor move, one colour and one character.
  EXPECT_LE(one.size(), std::string("\x1b[11;37H\x1b[48;2;255;0;0m ").size());
}

TEST(Writer, AResetForgetsWhatWasShown) {
  const CellBox box{0, 0, 4, 2};
  CellWriter w;
  w.reset(box, 4);
  std::vector<Cell> frame(8, Cell{0x010203, 0x010203});
  std::string out;
  w.update(frame, out);
  out.clear();
  w.reset(box, 4);  // the terminal was cleared (a resize)
  w.update(frame, out);
  // Each solid cell is drawn as a space and the sequences contain none, so the count is the number
  // of cells redrawn. Without the reset the unchanged frame would give no output.
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 8);
}

TEST(Writer, TheHalfBlockIsChosenThatNeedsNoColourChange) {
  // Red over blue, then blue over red: the second cell is the lower half
  // block in the same colours, with no colour sequence.
  const CellBox box{0, 0, 2, 1};
  CellWriter w;
  w.reset(box, 10);
  std::string out;
  w.update(std::vector<Cell>{{0xFF0000, 0x0000FF}, {0x0000FF, 0xFF0000}}, out);
  // The match is byte for byte: the column is left out because it defaults to 1, and both colours
  // share one sequence.
  EXPECT_EQ(out, "\x1b[1H\x1b[38;2;255;0;0;48;2;0;0;255m\u2580\u2584");
}

TEST(Writer, ChangesWithinTheToleranceAreNotSentAndLargerOnesAre) {
  const CellBox box{0, 0, 10, 4};
  CellWriter w;
  w.set_tolerance(8);
  w.reset(box, 10);
  std::vector<Cell> frame(40, Cell{0x404040, 0x808080});
  std::string out;
  w.update(frame, out);
  for (Cell& c : frame) c = {0x484040, 0x787880};  // 8 off
  out.clear();
  w.update(frame, out);
  EXPECT_TRUE(out.empty()) << out;
  // 0x49 is 1 off the previous frame's 0x48 but 9 off the 0x40 still on the screen, so this passes
  // only if the writer compares with what it last sent. The top colour is expected as foreground,
  // 73;64;64 in decimal.
  frame[5] = {0x494040, 0x787880};  // 9 off what is shown
  out.clear();
  w.update(frame, out);
  EXPECT_NE(out.find("38;2;73;64;64"), std::string::npos) << out;
}

}  // namespace
}  // namespace ag
