#pragma once
// Where the 4:3 picture goes in the window, and how its pixels map to the
// 320 x 400 scan-line image.
#include <span>
#include <vector>

#include "display/types.h"
#include "picture/layout.h"

namespace ag {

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
