#pragma once
// The picture area of the terminal frontend: where the 4:3 picture goes in
// a terminal of a given size, and the writer that brings the cells on the
// terminal up to date with as few bytes as it can (only changed cells, the
// shortest cursor moves, colours only when they change).
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/types.h"

namespace ag {

// A rectangle of whole cells, 0-based.
struct CellBox {
  int col = 0, row = 0, cols = 1, rows = 1;
  bool operator==(const CellBox&) const = default;
};

// The largest box of whole cells that shows a 4:3 picture, centred in a
// terminal of `cols` x `rows` cells whose cells are `cell_aspect` times as
// tall as they are wide. At least one cell.
CellBox fit_picture(int cols, int rows, double cell_aspect);

inline constexpr char32_t kUpperHalf = 0x2580;  // ▀
inline constexpr char32_t kFullBlock = 0x2588;  // █

// One character cell: a character with its foreground and background
// (0xRRGGBB). Cells that look the same compare equal: a space or a half
// block of one colour is a space on that background.
struct Cell {
  char32_t ch = ' ';
  u32 fg = 0;
  u32 bg = 0;
  bool operator==(const Cell&) const = default;
};
Cell make_cell(char32_t ch, u32 fg, u32 bg);

class CellWriter {
 public:
  // The terminal was cleared and the colours reset (SGR 0); the picture now
  // goes into `box` of a terminal `term_cols` wide. Nothing of it is shown.
  void reset(CellBox box, int term_cols);
  // Appends to `out` what turns the shown cells into `cells` (box.cols x
  // box.rows, row by row) and remembers them as shown. Appends nothing when
  // nothing changed.
  void update(std::span<const Cell> cells, std::string& out);
  const CellBox& box() const { return box_; }

 private:
  void move_to(int x, int y, std::string& out);
  void colours(const Cell& c, std::string& out);
  void put(const Cell& c, std::string& out);
  // Bytes that put(c) would need with the colours now in force, or -1 when
  // it needs a colour change.
  int plain_cost(const Cell& c) const;

  CellBox box_;
  int term_cols_ = 0;
  std::vector<Cell> shown_;
  std::vector<bool> known_;
  int cur_x_ = -1, cur_y_ = -1;  // terminal cursor, -1: not known
  std::optional<u32> fg_, bg_;   // colours in force, nullopt: the default
};

}  // namespace ag
