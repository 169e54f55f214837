#pragma once
// The picture area of the terminal frontend: where the 4:3 picture goes in
// a terminal of a given size, and the writer that brings the cells on the
// terminal up to date with as few bytes as it can: only cells that changed,
// the shortest cursor moves, and for each cell the character (space, upper
// or lower half block, full block) that needs the fewest colour changes.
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
// tall as they are wide (fit_four_by_three in cells; an aspect outside
// 0.05 .. 20 is taken as 2). At least one cell.
CellBox fit_picture(int cols, int rows, double cell_aspect);

inline constexpr char32_t kUpperHalf = 0x2580;  // ▀
inline constexpr char32_t kLowerHalf = 0x2584;  // ▄
inline constexpr char32_t kFullBlock = 0x2588;  // █

// One character cell as two pixels, its upper and lower half (0xRRGGBB).
struct Cell {
  u32 top = 0;
  u32 bottom = 0;
  bool operator==(const Cell&) const = default;
};
// The cell that a character shows with these colours (space, the half
// blocks, the full block; any other character is taken as an upper half).
Cell make_cell(char32_t ch, u32 fg, u32 bg);

class CellWriter {
 public:
  // Colours on the terminal within `tolerance` (per 8-bit channel) of the
  // wanted ones are good enough: such cells are not redrawn, and a cell
  // takes the colour in force when that is this close. 0: exact.
  void set_tolerance(int tolerance) { tolerance_ = tolerance; }
  // The terminal was cleared and the colours reset (SGR 0); the picture now
  // goes into `box` of a terminal `term_cols` wide. Nothing of it is shown.
  void reset(CellBox box, int term_cols);
  // Appends to `out` what turns the shown cells into `cells` (box.cols x
  // box.rows, row by row) and remembers what is shown. Appends nothing when
  // nothing changed.
  void update(std::span<const Cell> cells, std::string& out);
  // Something else was written (the status line, after SGR 0): the cursor
  // is elsewhere and the default colours are in force.
  void cursor_moved() {
    cur_x_ = cur_y_ = -1;
    fg_.reset();
    bg_.reset();
  }
  const CellBox& box() const { return box_; }

 private:
  // One way to draw a cell: the character, the colours to set (if any), the
  // cell it shows and its cost in bytes.
  struct Plan {
    char32_t ch = ' ';
    std::optional<u32> set_fg, set_bg;
    Cell shows;
    int cost = 0;
  };
  Plan plan(const Cell& want) const;
  void put(const Plan& p, std::string& out);
  void move_to(int x, int y, std::span<const Cell> cells, std::string& out);
  bool close(u32 a, u32 b) const;
  bool looks_alike(const Cell& a, const Cell& b) const { return close(a.top, b.top) && close(a.bottom, b.bottom); }

  CellBox box_;
  int term_cols_ = 0;
  int tolerance_ = 0;
  std::vector<Cell> shown_;
  std::vector<bool> known_;
  int cur_x_ = -1, cur_y_ = -1;  // terminal cursor, -1: not known
  std::optional<u32> fg_, bg_;   // colours in force, nullopt: the default
  std::vector<Plan> again_;      // scratch of move_to
};

}  // namespace ag
