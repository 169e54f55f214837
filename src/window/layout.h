#pragma once
// Where the 4:3 picture goes in the window, and how its pixels map to the
// 320 x 400 scan-line image.
#include <span>
#include <vector>

#include "display/types.h"
#include "picture/layout.h"

namespace ag {

// The picture in a drawable area of `out_w` x `out_h` pixels, centred with
// black bars.
// - Default: the largest 4:3 rectangle that fits.
// - Integer: every pixel of the 320 x 200 picture becomes a block of a x b
//   screen pixels with whole a and b. A 4:3 picture needs b / a = 1.2, which
//   whole numbers meet only from 1600 x 1200 on, so the largest row height b
//   that fits is taken with the column width a closest to b / 1.2 (pixel
//   aspect kept within 1.0 .. 1.5); 960 x 720 gives 960 x 600. An area too
//   small for even 320 x 200 falls back to the default.
PictureRect picture_rect(int out_w, int out_h, bool integer_scale);

// The window size asked for: --scale N gives 320N x 240N, else 960 x 720.
struct WindowSize {
  int w, h;
};
WindowSize window_size(unsigned scale);

// Nearest-neighbour copy of the 320 x 400 scan-line image into a w x h
// image filled by the picture (a PictureLayout of the whole image): pixel
// (x, y) shows scan-line pixel (x * 320 / w, y * 400 / h).
void scale_scanlines(std::span<const u32> scanlines, int w, int h, std::vector<u32>& out);

}  // namespace ag
