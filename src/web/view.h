#pragma once
// The picture on the page's canvas: the last picture the show put up, kept
// after the show ends so that a resize, a new look or a screenshot can use
// it. Sharp is the scan-line image itself (320 x 400, scaled by the browser
// without smoothing); smooth and crt are drawn here, by the same code as in
// the window, at the picture's size in device pixels.
#include <array>
#include <memory>
#include <vector>

#include "display/display.h"
#include "picture/layout.h"
#include "picture/look.h"

namespace ag {

class PageView {
 public:
  void show(const Display& d);
  // The picture's size on the screen in device pixels.
  void resize(int w, int h);
  void set_look(Look look);
  Look look() const { return look_; }
  bool any_shown() const { return any_shown_; }

  // The raw screenshot: the 320 x 200 frame with its palette, as a PNG.
  std::vector<u8> raw_png() const;

 private:
  // Draws output rows [y0, y1) of the look, or all of them, onto the canvas.
  void draw(int first_line, int last_line, bool whole);

  Look look_ = Look::Sharp;
  int width_ = 0, height_ = 0;
  bool any_shown_ = false;
  ScanlineImage image_{};
  ScanlineImage previous_{};
  ScreenPage screen_{};
  std::array<u32, 256> palette_{};
  std::unique_ptr<LookRenderer> renderer_;
  std::vector<u32> out_;  // 0xRRGGBB, then the canvas's byte order in place
};

}  // namespace ag
