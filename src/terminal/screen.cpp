/*
 * Turns a wanted grid of cells into the terminal bytes that bring the picture up to date. The
 * writer keeps a model of the terminal: the colours each cell shows, the cursor and the colours in
 * force. update() walks the grid row by row; for a cell that no longer matches, move_to() brings
 * the cursor there, plan() picks the cheapest character, and put() writes it and moves the model
 * along. The model holds only if reset() comes first and cursor_moved() follows other output.
 */
#include "terminal/screen.h"

#include <algorithm>
#include <charconv>

#include "picture/layout.h"

namespace ag {

namespace {

void append_number(std::string& out, int v) {
  char buf[16];
  // 16 characters hold any 32-bit int with its sign, so the error code can be ignored.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

// Must give the length append_number() writes, for v of 0 or more (0 is one digit): the byte costs
// in plan() and move_to() rest on it.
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

// Keep the limits in step with append_utf8(): a space costs 1 byte, a block character 3.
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
  // The test is negated so that a NaN aspect, which fails both comparisons, also becomes 2.
  if (!(cell_aspect > 0.05 && cell_aspect < 20)) cell_aspect = 2.0;
  const PictureRect r = fit_four_by_three(std::max(cols, 1), std::max(rows, 1), cell_aspect);
  return {r.x, r.y, r.w, r.h};
}

Cell make_cell(char32_t ch, u32 fg, u32 bg) {
  fg &= 0xFFFFFF;
  bg &= 0xFFFFFF;
  switch (ch) {
    case ' ': return {bg, bg};
    case kFullBlock: return {fg, fg};
    case kLowerHalf: return {bg, fg};
    default: return {fg, bg};
  }
}

bool CellWriter::close(u32 a, u32 b) const {
  if (tolerance_ == 0) return a == b;
  for (int shift : {0, 8, 16}) {
    // With a tolerance of 8, 0x101010 and 0x181818 match, while 0x101010 and 0x191010 differ by 9
    // in red and do not.
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance_ || -d > tolerance_) return false;
  }
  return true;
}

void CellWriter::reset(CellBox box, int term_cols) {
  box_ = box;
  term_cols_ = term_cols;
  const std::size_t n = static_cast<std::size_t>(box.cols) * static_cast<std::size_t>(box.rows);
  shown_.assign(n, Cell{});
  // A default Cell is black, so without this flag a black cell would pass as already drawn.
  known_.assign(n, false);
  cur_x_ = cur_y_ = -1;
  fg_.reset();
  bg_.reset();
}

CellWriter::Plan CellWriter::plan(const Cell& want) const {
  // Each character paints the two pixels with the foreground, the
  // background or one of each.
  enum : unsigned { kTop = 1, kBottom = 2 };
  struct Way {
    char32_t ch;
    unsigned fg_pixels, bg_pixels;
  };
  static constexpr Way ways[] = {{' ', 0, kTop | kBottom},
                                 {kUpperHalf, kTop, kBottom},
                                 {kLowerHalf, kBottom, kTop},
                                 {kFullBlock, kTop | kBottom, 0}};
  Plan best;
  // Negative means no candidate yet. A half block paints one pixel per colour, so it can show any
  // cell and a plan is always found. On equal cost the earlier table entry stays.
  best.cost = -1;
  for (const Way& w : ways) {
    Plan p;
    p.ch = w.ch;
    bool possible = true;
    int parts = 0, sgr = 0;
    // The colour a slot takes: the one in force when it is close enough to
    // every pixel it paints, else the wanted colour of its first pixel,
    // which must then be close to the other.
    auto slot = [&](unsigned pixels, const std::optional<u32>& in_force, std::optional<u32>& set) -> u32 {
      // A slot that paints nothing sets no colour and costs nothing; its value never reaches
      // p.shows.
      if (pixels == 0) return in_force.value_or(0);
      auto fits = [&](u32 c) {
        return (!(pixels & kTop) || close(c, want.top)) && (!(pixels & kBottom) || close(c, want.bottom));
      };
      if (in_force && fits(*in_force)) return *in_force;
      const u32 c = (pixels & kTop) ? want.top : want.bottom;
      if (!fits(c)) possible = false;
      set = c;
      ++parts;
      // Counts "38;2;" (5), the digits and two separators; ESC, [ and m are added below. For a
      // pure red cell with red already the foreground, the full block costs 3 bytes, while a space
      // needing a new background costs 1 + 15.
      sgr += 5 + digits(static_cast<int>(c >> 16)) + digits(static_cast<int>((c >> 8) & 0xFF)) +
             digits(static_cast<int>(c & 0xFF)) + 2;
      return c;
    };
    const u32 fg = slot(w.fg_pixels, fg_, p.set_fg);
    const u32 bg = slot(w.bg_pixels, bg_, p.set_bg);
    if (!possible) continue;
    if (parts > 0) sgr += 3 + (parts - 1);
    p.cost = utf8_length(w.ch) + sgr;
    // Keep the colours really put up, not the wanted ones: under a tolerance, small differences
    // would otherwise add up unseen from picture to picture.
    p.shows = {(w.fg_pixels & kTop) ? fg : bg, (w.fg_pixels & kBottom) ? fg : bg};
    if (best.cost < 0 || p.cost < best.cost) best = p;
  }
  return best;
}

void CellWriter::put(const Plan& p, std::string& out) {
  if (p.set_fg || p.set_bg) {
    out += "\x1b[";
    if (p.set_fg) {
      out += "38;2;";
      append_rgb(out, *p.set_fg);
      fg_ = p.set_fg;
    }
    if (p.set_bg) {
      if (p.set_fg) out += ';';
      out += "48;2;";
      append_rgb(out, *p.set_bg);
      bg_ = p.set_bg;
    }
    out += 'm';
  }
  append_utf8(out, p.ch);
  ++cur_x_;
  // Writing into the last column leaves the cursor there with a wrap
  // pending, which terminals handle differently: better not rely on it.
  if (cur_x_ >= term_cols_) cur_x_ = -1;
}

void CellWriter::move_to(int x, int y, std::span<const Cell> cells, std::string& out) {
  if (cur_y_ == y && cur_x_ >= 0 && cur_x_ <= x) {
    const int gap = x - cur_x_;
    if (gap == 0) return;
    // The cells in between need no redraw; drawing them again can be
    // shorter than a move when they need no colour change.
    const int move_cost = gap == 1 ? 3 : 3 + digits(gap);
    const std::size_t base = static_cast<std::size_t>(y - box_.row) * static_cast<std::size_t>(box_.cols);
    std::vector<Plan>& again = again_;
    again.clear();
    int cost = 0;
    for (int cx = cur_x_; cx < x && cost <= move_cost; ++cx) {
      Plan p = plan(cells[base + static_cast<std::size_t>(cx - box_.col)]);
      // Only plans without a colour change are kept, so the colours in force stay the same and
      // each plan is still valid when written below.
      if (p.set_fg || p.set_bg) {
        cost = move_cost + 1;
        break;
      }
      cost += p.cost;
      again.push_back(p);
    }
    if (cost <= move_cost) {
      for (int cx = cur_x_, k = 0; cx < x; ++cx, ++k) {
        shown_[base + static_cast<std::size_t>(cx - box_.col)] = again[static_cast<std::size_t>(k)].shows;
        put(again[static_cast<std::size_t>(k)], out);
      }
      return;
    }
    out += "\x1b[";
    if (gap > 1) append_number(out, gap);
    out += 'C';
    cur_x_ = x;
    return;
  }
  out += "\x1b[";
  append_number(out, y + 1);
  // Terminal positions count from 1 and a missing column means 1: x 0, y 4 gives ESC [5H.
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
    if (known_[i] && looks_alike(shown_[i], cells[i])) continue;
    const int x = box_.col + static_cast<int>(i % static_cast<std::size_t>(box_.cols));
    const int y = box_.row + static_cast<int>(i / static_cast<std::size_t>(box_.cols));
    move_to(x, y, cells, out);
    const Plan p = plan(cells[i]);
    put(p, out);
    shown_[i] = p.shows;
    known_[i] = true;
  }
}

}  // namespace ag
