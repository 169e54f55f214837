#include "terminal/picture.h"

#include <chafa.h>

#include <algorithm>

#include "display/display.h"

namespace ag {

std::string_view terminal_kind_name(TerminalKind k) {
  switch (k) {
    case TerminalKind::Symbols: return "symbols";
    case TerminalKind::Sixels: return "sixels";
    case TerminalKind::Kitty: return "kitty";
  }
  return "symbols";
}

EnvironmentGraphics graphics_from_environment() {
  EnvironmentGraphics g;
  gchar** env = g_get_environ();
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), env);
  if (info) {
    g.kitty = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
    g.sixels = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
    chafa_term_info_unref(info);
  }
  g_strfreev(env);
  return g;
}

TerminalKind choose_terminal_kind(std::string_view requested, bool answered, bool da_sixels,
                                  EnvironmentGraphics env, bool multiplexer) {
  if (requested == "symbols") return TerminalKind::Symbols;
  if (requested == "sixels") return TerminalKind::Sixels;
  if (requested == "kitty") return TerminalKind::Kitty;
  if (env.kitty && !multiplexer) return TerminalKind::Kitty;
  if (answered ? da_sixels : env.sixels && !multiplexer) return TerminalKind::Sixels;
  return TerminalKind::Symbols;
}

struct PictureConverter::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  ChafaTermInfo* term = nullptr;

  void drop_canvas() {
    if (canvas) chafa_canvas_unref(canvas);
    if (config) chafa_canvas_config_unref(config);
    canvas = nullptr;
    config = nullptr;
  }
  ~Chafa() {
    drop_canvas();
    if (symbols) chafa_symbol_map_unref(symbols);
    if (term) chafa_term_info_unref(term);
  }
};

PictureConverter::PictureConverter(TerminalKind kind, Look look)
    : kind_(kind), chafa_(std::make_unique<Chafa>()), look_(look) {
  // Half blocks only: with a free foreground and background per cell, the
  // upper half block shows any two pixel rows exactly.
  chafa_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_range(chafa_->symbols, kUpperHalf, kUpperHalf);
  // The graphics sequences are written only where the frontend has chosen
  // that kind, so take them from the table that has them all.
  chafa_->term = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  rgb_.resize(static_cast<std::size_t>(kWidth) * kScanLines * 3);
}

PictureConverter::~PictureConverter() = default;

void PictureConverter::configure(int cols, int rows, int cell_width, int cell_height) {
  cols_ = std::max(cols, 1);
  rows_ = std::max(rows, 1);
  chafa_->drop_canvas();
  // chafa's worker threads cost more than they save on small pictures
  // (80 x 25: 2 ms alone, several times that with a pool); large ones share
  // the work out.
  chafa_set_n_threads(std::clamp(cols_ * rows_ / 8000, 1, 4));
  ChafaCanvasConfig* c = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(c, cols_, rows_);
  chafa_canvas_config_set_canvas_mode(c, CHAFA_CANVAS_MODE_TRUECOLOR);
  // The show's colours are exact; chafa's contrast boost is for photos.
  chafa_canvas_config_set_preprocessing_enabled(c, FALSE);
  switch (kind_) {
    case TerminalKind::Symbols:
      chafa_canvas_config_set_pixel_mode(c, CHAFA_PIXEL_MODE_SYMBOLS);
      chafa_canvas_config_set_symbol_map(c, chafa_->symbols);
      // With one symbol, the full search costs a seventh of chafa's default
      // shortcut (measured: 10 ms against 70 ms for 160 x 60 cells).
      chafa_canvas_config_set_work_factor(c, 1.0f);
      break;
    case TerminalKind::Sixels:
      chafa_canvas_config_set_pixel_mode(c, CHAFA_PIXEL_MODE_SIXELS);
      chafa_canvas_config_set_cell_geometry(c, std::max(cell_width, 1), std::max(cell_height, 1));
      break;
    case TerminalKind::Kitty:
      // The terminal scales a kitty image to its box, so send it at the
      // picture's own 320 x 240 rather than at the box's pixel size.
      chafa_canvas_config_set_pixel_mode(c, CHAFA_PIXEL_MODE_KITTY);
      chafa_canvas_config_set_cell_geometry(c, std::max(1, (kWidth + cols_ / 2) / cols_),
                                            std::max(1, (240 + rows_ / 2) / rows_));
      break;
  }
  chafa_->config = c;
  chafa_->canvas = chafa_canvas_new(c);
  // The pixels the canvas covers, for a look drawn before chafa scales.
  gint cw = 1, ch = 2;
  if (kind_ != TerminalKind::Symbols) chafa_canvas_config_get_cell_geometry(c, &cw, &ch);
  pixel_w_ = kind_ == TerminalKind::Symbols ? cols_ : cols_ * cw;
  pixel_h_ = kind_ == TerminalKind::Symbols ? rows_ * 2 : rows_ * ch;
  if (look_ == Look::Sharp || pixel_w_ <= 0 || pixel_h_ <= 0) {
    pixel_w_ = kWidth;
    pixel_h_ = kScanLines;
  }
}

void PictureConverter::draw(std::span<const u32> scanlines) {
  if (!chafa_->canvas) configure(cols_, rows_, 1, 1);
  std::span<const u32> picture = scanlines;
  if (look_ != Look::Sharp && scanlines.size() >= kScanlinePixels) {
    draw_look(look_, scanlines.first<kScanlinePixels>(), pixel_w_, pixel_h_, looked_);
    picture = looked_;
  }
  const int w = picture.data() == scanlines.data() ? kWidth : pixel_w_;
  const int h = picture.data() == scanlines.data() ? kScanLines : pixel_h_;
  rgb_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  const std::size_t n = std::min(picture.size(), rgb_.size() / 3);
  u8* p = rgb_.data();
  for (std::size_t i = 0; i < n; ++i, p += 3) {
    const u32 v = picture[i];
    p[0] = static_cast<u8>(v >> 16);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v);
  }
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGB8, rgb_.data(), w, h, w * 3);
}

void PictureConverter::to_cells(std::span<const u32> scanlines, std::vector<Cell>& cells) {
  draw(scanlines);
  cells.resize(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
  std::size_t i = 0;
  for (int y = 0; y < rows_; ++y)
    for (int x = 0; x < cols_; ++x) {
      gint fg = 0, bg = 0;
      chafa_canvas_get_colors_at(chafa_->canvas, x, y, &fg, &bg);
      cells[i++] = make_cell(chafa_canvas_get_char_at(chafa_->canvas, x, y), static_cast<u32>(fg),
                             static_cast<u32>(bg));
    }
}

void PictureConverter::to_graphics(std::span<const u32> scanlines, std::string& out) {
  draw(scanlines);
  GString* s = chafa_canvas_print(chafa_->canvas, chafa_->term);
  out.assign(s->str, s->len);
  g_string_free(s, TRUE);
}

}  // namespace ag
