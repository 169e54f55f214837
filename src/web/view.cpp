/*
 * Keeps the last picture in two forms, indices with a palette for the screenshot and a scan-line
 * image for the canvas. show redraws the lines that changed, while resize and set_look redraw
 * everything from the kept image. All three go through draw, which fills out_, converts the rows
 * it filled and hands them to the page's script.
 */
#include "web/view.h"

#include <emscripten.h>

#include <algorithm>

#include "web/raw_png.h"

namespace ag {

namespace {

// Rows [y0, y1) of a w x h RGBA image onto the canvas (page.js), which
// takes the size of the image.
EM_JS(void, web_draw, (const void* rgba, int w, int h, int y0, int y1), { agPage.draw(rgba, w, h, y0, y1); });

// 0xRRGGBB words to the canvas's R, G, B, A bytes (little-endian words).
void to_canvas_order(u32* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const u32 c = p[i];
    // 0x112233 becomes 0xFF332211, which lies in memory as 11 22 33 FF.
    p[i] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  }
}

}  // namespace

void PageView::show(const Display& d) {
  std::copy(d.screen().begin(), d.screen().end(), screen_.begin());
  palette_ = rgb_palette(d);
  previous_ = image_;
  render_scanlines(d, image_);
  // The first picture has no real predecessor, only the zeroed image_, so it is drawn whole
  // without a comparison.
  const bool first = !any_shown_;
  any_shown_ = true;
  if (first) {
    draw(0, kScanLines - 1, true);
    return;
  }
  const auto [a, b] = changed_lines(previous_, image_);
  if (a >= 0) draw(a, b, false);
}

void PageView::resize(int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  // Sharp output doesn't depend on this size, which is only kept for a later look.
  if (look_ != Look::Sharp && any_shown_) draw(0, kScanLines - 1, true);
}

void PageView::set_look(Look look) {
  if (look == look_) return;
  look_ = look;
  // draw compares only the renderer's size, so one made for the old look must go here.
  renderer_.reset();
  if (any_shown_) draw(0, kScanLines - 1, true);
}

void PageView::draw(int first_line, int last_line, bool whole) {
  if (look_ == Look::Sharp) {
    // The scan lines as they are; the browser scales them.
    out_.resize(kScanlinePixels);
    // first_line and last_line are both included; y1 is one past the end.
    const int y0 = whole ? 0 : first_line, y1 = whole ? kScanLines : last_line + 1;
    const std::size_t from = static_cast<std::size_t>(y0) * kWidth, n = static_cast<std::size_t>(y1 - y0) * kWidth;
    std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(from), n, out_.begin() + static_cast<std::ptrdiff_t>(from));
    to_canvas_order(out_.data() + from, n);
    web_draw(out_.data(), kWidth, kScanLines, y0, y1);
    return;
  }
  if (width_ <= 0 || height_ <= 0) return;
  if (!renderer_ || renderer_->width() != width_ || renderer_->height() != height_) {
    // One thread: the page has no others.
    renderer_ = std::make_unique<LookRenderer>(look_, width_, height_, PictureRect{0, 0, width_, height_}, 1);
    // A new renderer has not seen the image yet, so a partial update would not do.
    whole = true;
  }
  out_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  auto [y0, y1] = whole ? renderer_->update(image_) : renderer_->update(image_, first_line, last_line);
  if (whole) y0 = 0, y1 = height_;
  if (y1 <= y0) return;
  renderer_->draw_rows(image_, out_.data(), width_, y0, y1);
  // Only the rows just drawn are converted: a second pass over older ones would swap red and blue
  // back.
  u32* rows = out_.data() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width_);
  to_canvas_order(rows, static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(width_));
  web_draw(out_.data(), width_, height_, y0, y1);
}

std::vector<u8> PageView::raw_png() const {
  if (!any_shown_) return {};
  return indexed_png(screen_, palette_);
}

}  // namespace ag
