#pragma once
// Where the 4:3 picture goes in an output area, and which pixel of the
// 320 x 400 scan-line image each output pixel shows by nearest neighbour:
// one layout for the window, the recorder and the terminal.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>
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
  void scale(std::span<const Pixel, kScanlinePixels> in, Pixel* out, std::ptrdiff_t stride, Pixel bar) const {
    scale_rows(in, out, stride, bar, 0, height_);
  }
  // The same for output rows [y0, y1) only (clipped to the output); the
  // other rows of `out` are left alone.
  template <typename Pixel>
  void scale_rows(std::span<const Pixel, kScanlinePixels> in, Pixel* out, std::ptrdiff_t stride, Pixel bar, int y0,
                  int y1) const;

  // The output rows [first, second) that show scan lines first_line ..
  // last_line; an empty range when none does.
  std::pair<int, int> rows_showing(int first_line, int last_line) const;

 private:
  // Each source column shown fills a run of output columns, all runs n or
  // n + 1 long (only the edge ones shorter where the output cuts the
  // picture off). Every run is written at the longest length, a count the
  // compiler can unroll, and the next one starts over the spare copies,
  // which is cheaper than a fill of varying length. The last run is
  // written exactly, so nothing lands past it.
  template <typename Pixel>
  Pixel* repeat_runs(const Pixel* src, Pixel* out) const {
    const std::size_t n = runs_.size();
    if (n == 0) return out;
    switch (longest_run_) {
      // At or below the image's width: runs of 1 (and 0 for columns left out).
      case 1: out = overlapped_runs<1>(src, n - 1, out); break;
      case 2: out = overlapped_runs<2>(src, n - 1, out); break;
      case 3: out = overlapped_runs<3>(src, n - 1, out); break;
      case 4: out = overlapped_runs<4>(src, n - 1, out); break;
      case 5: out = overlapped_runs<5>(src, n - 1, out); break;
      case 6: out = overlapped_runs<6>(src, n - 1, out); break;
      default:
        for (std::size_t c = 0; c + 1 < n; ++c) out = std::fill_n(out, runs_[c], src[c]);
        break;
    }
    return std::fill_n(out, runs_[n - 1], src[n - 1]);
  }
  template <int N, typename Pixel>
  Pixel* overlapped_runs(const Pixel* src, std::size_t n, Pixel* out) const {
    for (std::size_t c = 0; c < n; ++c) {
      for (int k = 0; k < N; ++k) out[k] = src[c];
      out += runs_[c];
    }
    return out;
  }

  int width_, height_;
  PictureRect picture_;
  std::vector<int> lines_;
  std::vector<int> columns_;
  // A row as bars left, then runs_[i] copies of source column
  // first_column_ + i, then bars to the end: the columns above as runs.
  int left_bar_ = 0;
  int first_column_ = 0;
  std::vector<int> runs_;
  int longest_run_ = 0;
};

template <typename Pixel>
void PictureLayout::scale_rows(std::span<const Pixel, kScanlinePixels> in, Pixel* out, std::ptrdiff_t stride,
                               Pixel bar, int y0, int y1) const {
  const Pixel* previous = nullptr;
  int previous_line = -2;
  for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
    Pixel* row = out + y * stride;
    const int line = lines_[static_cast<std::size_t>(y)];
    if (line == previous_line && previous) {
      // Consecutive output rows of one scan line: copy the row just made.
      std::copy_n(previous, width_, row);
    } else if (line < 0) {
      std::fill_n(row, width_, bar);
    } else {
      const Pixel* src = in.data() + static_cast<std::size_t>(line) * kWidth + first_column_;
      Pixel* o = repeat_runs(src, std::fill_n(row, left_bar_, bar));
      std::fill(o, row + width_, bar);
    }
    previous = row;
    previous_line = line;
  }
}

}  // namespace ag
