/*
 * Keeps a box of coloured character cells on a terminal in step with a wanted picture by sending
 * escape sequences only for what differs. A reset comes first, fixing the box and forgetting the
 * shown cells, cursor and colours. Each update then compares cells with the stored copy, brings
 * the cursor to each one that differs and writes its colours and character. Cursor and colours are
 * remembered between updates, so the appended bytes must reach the terminal complete and in order,
 * and other output that moves the cursor or changes colours invalidates that state.
 */
#include "frontends/terminal_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ag {

namespace {

void append_number(std::string& out, int v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

int digits(int v) {
  int d = 1;
  while (v >= 10) {
    v /= 10;
    ++d;
  }
  return d;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void append_rgb(std::string& out, u32 rgb) {
  append_number(out, static_cast<int>((rgb >> 16) & 0xFF));
  out += ';';
  append_number(out, static_cast<int>((rgb >> 8) & 0xFF));
  out += ';';
  append_number(out, static_cast<int>(rgb & 0xFF));
}

}  // namespace

CellBox fit_picture(int cols, int rows, double cell_aspect) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  // Written as a negated range test so that NaN, which fails both comparisons, also falls back to
  // 2.0.
  if (!(cell_aspect > 0.05 && cell_aspect < 20)) cell_aspect = 2.0;
  // A picture w cells wide and h cells tall is w by h * cell_aspect in cell
  // widths; 4:3 wants h = w * 3 / (4 * cell_aspect).
  int w = cols;
  // For 80 x 24 cells of aspect 2 this gives h = 30, too tall, so h becomes 24 and w = 24 * 8 / 3
  // = 64, leaving 8 columns on either side.
  int h = static_cast<int>(std::lround(w * 3.0 / (4.0 * cell_aspect)));
  if (h > rows) {
    h = rows;
    w = std::min(cols, static_cast<int>(std::lround(h * 4.0 * cell_aspect / 3.0)));
  }
  w = std::max(w, 1);
  h = std::max(h, 1);
  return {(cols - w) / 2, (rows - h) / 2, w, h};
}

Cell make_cell(char32_t ch, u32 fg, u32 bg) {
  fg &= 0xFFFFFF;
  bg &= 0xFFFFFF;
  // The unused foreground is zeroed because the comparison covers all fields; a leftover colour
  // would cause needless redrawing.
  if (ch == ' ' || (ch == kUpperHalf && fg == bg)) return {' ', 0, bg};
  if (ch == kFullBlock) return {' ', 0, fg};
  return {ch, fg, bg};
}

void CellWriter::reset(CellBox box, int term_cols) {
  box_ = box;
  term_cols_ = term_cols;
  const std::size_t n = static_cast<std::size_t>(box.cols) * static_cast<std::size_t>(box.rows);
  shown_.assign(n, Cell{});
  // A default Cell is a space on black, which a wanted cell may equal, so known_ is what forces
  // the first drawing.
  known_.assign(n, false);
  cur_x_ = cur_y_ = -1;
  fg_.reset();
  bg_.reset();
}

int CellWriter::plain_cost(const Cell& c) const {
  // An empty optional differs from every colour, so after a reset nothing counts as plain until a
  // background has been set.
  if (bg_ != c.bg) return -1;
  if (c.ch == ' ') return 1;
  if (fg_ != c.fg) return -1;
  return utf8_length(c.ch);
}

void CellWriter::colours(const Cell& c, std::string& out) {
  // A space shows no foreground, so fg_ keeps the older colour, which is still the one in force on
  // the terminal.
  const bool set_fg = c.ch != ' ' && fg_ != c.fg;
  const bool set_bg = bg_ != c.bg;
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  if (set_fg) {
    out += "38;2;";
    append_rgb(out, c.fg);
    fg_ = c.fg;
  }
  if (set_bg) {
    if (set_fg) out += ';';
    out += "48;2;";
    append_rgb(out, c.bg);
    bg_ = c.bg;
  }
  out += 'm';
}

void CellWriter::put(const Cell& c, std::string& out) {
  colours(c, out);
  append_utf8(out, c.ch);
  ++cur_x_;
  // Writing into the last column leaves the cursor there with a wrap
  // pending, which terminals handle differently: better not rely on it.
  if (cur_x_ >= term_cols_) cur_x_ = -1;
}

void CellWriter::move_to(int x, int y, std::string& out) {
  if (cur_y_ == y && cur_x_ >= 0 && cur_x_ <= x) {
    const int gap = x - cur_x_;
    if (gap == 0) return;
    // The cells in between are unchanged; writing them again can be shorter
    // than a move when their colours are the ones in force.
    const int move_cost = gap == 1 ? 3 : 3 + digits(gap);
    // With a gap of 5 the move takes 4 bytes, so five plain spaces lose to it; with a gap of 3,
    // three spaces win.
    int again = 0;
    const std::size_t base = static_cast<std::size_t>(y - box_.row) * static_cast<std::size_t>(box_.cols);
    for (int cx = cur_x_; cx < x && again <= move_cost; ++cx) {
      const int cost = plain_cost(shown_[base + static_cast<std::size_t>(cx - box_.col)]);
      if (cost < 0) {
        again = move_cost + 1;
        break;
      }
      again += cost;
    }
    // The skipped cells are valid in shown_, since update goes in row order and has already passed
    // them. put also advances cur_x_ to x.
    if (again <= move_cost) {
      for (int cx = cur_x_; cx < x; ++cx) put(shown_[base + static_cast<std::size_t>(cx - box_.col)], out);
      return;
    }
    out += "\x1b[";
    if (gap > 1) append_number(out, gap);
    out += 'C';
    cur_x_ = x;
    return;
  }
  // Terminal positions count from 1, and an omitted column means the first.
  out += "\x1b[";
  append_number(out, y + 1);
  if (x > 0) {
    out += ';';
    append_number(out, x + 1);
  }
  out += 'H';
  cur_x_ = x;
  cur_y_ = y;
}

void CellWriter::update(std::span<const Cell> cells, std::string& out) {
  const std::size_t n = std::min(cells.size(), shown_.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (known_[i] && shown_[i] == cells[i]) continue;
    const int x = box_.col + static_cast<int>(i % static_cast<std::size_t>(box_.cols));
    const int y = box_.row + static_cast<int>(i / static_cast<std::size_t>(box_.cols));
    move_to(x, y, out);
    put(cells[i], out);
    shown_[i] = cells[i];
    known_[i] = true;
  }
}

}  // namespace ag
