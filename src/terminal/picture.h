#pragma once
// The picture conversion of the terminal frontend, done by libchafa: the
// 320 x 400 scan-line image becomes either a grid of half-block cells (two
// pixel rows per cell, true colour) or one sixel or kitty graphics image
// that covers a box of cells.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/types.h"
#include "picture/look.h"
#include "terminal/screen.h"

namespace ag {

enum class TerminalKind { Symbols, Sixels, Kitty };
std::string_view terminal_kind_name(TerminalKind k);

// What the environment (TERM, TERM_PROGRAM, KITTY_WINDOW_ID and the like)
// says the terminal can show, as chafa's terminal table reads it.
struct EnvironmentGraphics {
  bool kitty = false;
  bool sixels = false;
};
EnvironmentGraphics graphics_from_environment();

// The kind to play with: `requested` is "symbols", "sixels", "kitty" or
// "auto". Auto takes kitty graphics when the environment names a terminal
// that has them and no multiplexer (tmux, screen) sits in between, which
// would not pass them on; sixels when the terminal lists them in its device
// attributes (or, when it did not answer, when the environment says so);
// otherwise half-block symbols, which every true-colour terminal shows.
TerminalKind choose_terminal_kind(std::string_view requested, bool answered, bool da_sixels,
                                  EnvironmentGraphics env, bool multiplexer);

class PictureConverter {
 public:
  // `look`: sharp leaves the scaling to chafa; smooth draws the picture at
  // the pixel size chafa fills (two pixel rows per cell for symbols) first.
  explicit PictureConverter(TerminalKind kind, Look look = Look::Sharp);
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  TerminalKind kind() const { return kind_; }
  Look look() const { return look_; }
  // Takes effect at the next configure().
  void set_look(Look look) { look_ = look; }
  // The picture covers `cols` x `rows` cells, each `cell_width` x
  // `cell_height` pixels (used by the graphics kinds only).
  void configure(int cols, int rows, int cell_width, int cell_height);
  // Symbols: the cells of one picture, cols x rows, row by row.
  void to_cells(std::span<const u32> scanlines, std::vector<Cell>& cells);
  // Sixels and kitty: the graphics sequence of one picture, to be written
  // with the cursor at the box's top-left cell.
  void to_graphics(std::span<const u32> scanlines, std::string& out);

 private:
  void draw(std::span<const u32> scanlines);

  struct Chafa;
  TerminalKind kind_;
  std::unique_ptr<Chafa> chafa_;
  Look look_;
  int cols_ = 0, rows_ = 0;
  int pixel_w_ = kWidth, pixel_h_ = 400;  // the picture handed to chafa
  std::vector<u32> looked_;
  std::vector<u8> rgb_;
};

}  // namespace ag
