#pragma once
// Where the 4:3 picture goes in an output area, and which pixel of the
// 320 x 400 scan-line image each output pixel shows by nearest neighbour:
// one layout for the window, the recorder and the terminal.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "display/display.h"

namespace ag {

inline constexpr std::size_t kScanlinePixels = static_cast<std::size_t>(kWidth) * kScanLines;
using ScanlineImage = std::array<u32, kScanlinePixels>;

struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};

// A w x h box centred in out_w x out_h; an odd leftover goes right / below.
PictureRect centred_box(int out_w, int out_h, int w, int h);

// The largest centred 4:3 box in an area of out_w x out_h units, each unit
// `unit_aspect` times as tall as it is wide (1 for square pixels, a
// terminal cell's height over its width). Sides are whole units rounded to
// the nearest, halves up, and at least one; an empty area gives an empty box.
PictureRect fit_four_by_three(int out_w, int out_h, double unit_aspect = 1.0);

// The picture at `picture` in a width x height output: output pixel (x, y)
// inside it shows scan-line pixel ((x - picture.x) * 320 / picture.w,
// (y - picture.y) * 400 / picture.h); outside it are bars.
class PictureLayout {
 public:
  PictureLayout(int width, int height, PictureRect picture);
  // The largest 4:3 picture that fits, centred.
  PictureLayout(int width, int height) : PictureLayout(width, height, fit_four_by_three(width, height)) {}

  int width() const { return width_; }
  int height() const { return height_; }
  const PictureRect& picture() const { return picture_; }

  // The scan line shown on output row y, or -1 on a bar.
  int line_of(int y) const { return lines_[static_cast<std::size_t>(y)]; }
  // The source column shown on output column x, or -1 on a bar.
  int column_of(int x) const { return columns_[static_cast<std::size_t>(x)]; }

  // Scales a 320 x 400 image of pixels into `out` (rows `stride` pixels
  // apart), with `bar` outside the picture.
  template <typename Pixel>
  void scale(std::span<const Pixel, kScanlinePixels> in, Pixel* out, std::ptrdiff_t stride, Pixel bar) const;

 private:
  int width_, height_;
  PictureRect picture_;
  std::vector<int> lines_;
  std::vector<int> columns_;
};

template <typename Pixel>
void PictureLayout::scale(std::span<const Pixel, kScanlinePixels> in, Pixel* out, std::ptrdiff_t stride,
                          Pixel bar) const {
  const Pixel* previous = nullptr;
  int previous_line = -2;
  for (int y = 0; y < height_; ++y) {
    Pixel* row = out + y * stride;
    const int line = lines_[static_cast<std::size_t>(y)];
    if (line == previous_line && previous) {
      // Consecutive output rows of one scan line: copy the row just made.
      std::copy_n(previous, width_, row);
    } else if (line < 0) {
      std::fill_n(row, width_, bar);
    } else {
      const Pixel* src = in.data() + static_cast<std::size_t>(line) * kWidth;
      for (int x = 0; x < width_; ++x) {
        const int c = columns_[static_cast<std::size_t>(x)];
        row[x] = c < 0 ? bar : src[c];
      }
    }
    previous = row;
    previous_line = line;
  }
}

}  // namespace ag
