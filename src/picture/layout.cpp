#include "picture/layout.h"

#include <cmath>

namespace ag {

PictureRect centred_box(int out_w, int out_h, int w, int h) { return {(out_w - w) / 2, (out_h - h) / 2, w, h}; }

PictureRect fit_four_by_three(int out_w, int out_h, double unit_aspect) {
  if (out_w <= 0 || out_h <= 0) return {};
  // A box w units wide and h tall is w by h * unit_aspect in unit widths;
  // 4:3 wants h = w * 3 / (4 * unit_aspect). With square units the
  // products are exact and 4h / 3 is never a half, so the rounding is that
  // of whole numbers.
  int w = out_w;
  int h = static_cast<int>(std::lround(w * 3.0 / (4.0 * unit_aspect)));
  if (h > out_h) {
    h = out_h;
    w = std::min(out_w, static_cast<int>(std::lround(h * 4.0 * unit_aspect / 3.0)));
  }
  return centred_box(out_w, out_h, std::max(w, 1), std::max(h, 1));
}

PictureRect picture_rect(int out_w, int out_h, bool integer_scale) {
  if (!integer_scale) return fit_four_by_three(out_w, out_h);
  const int max_a = out_w / kWidth;
  for (int b = out_h / kHeight; b >= 1 && max_a >= 1; --b) {
    // The column width whose pixel aspect b / a is closest to 1.2, judged
    // by ratio (log distance) so that too wide and too narrow weigh alike.
    int best = 0;
    double best_err = 0;
    for (int a = 1; a <= max_a; ++a) {
      const double aspect = static_cast<double>(b) / a;
      if (aspect < 1.0 || aspect > 1.5) continue;
      const double err = std::fabs(std::log(aspect / 1.2));
      if (best == 0 || err < best_err) {
        best = a;
        best_err = err;
      }
    }
    if (best != 0) return centred_box(out_w, out_h, kWidth * best, kHeight * b);
  }
  return fit_four_by_three(out_w, out_h);
}

PictureLayout::PictureLayout(int width, int height, PictureRect picture)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), picture_(picture),
      lines_(static_cast<std::size_t>(height_), -1), columns_(static_cast<std::size_t>(width_), -1) {
  // Only the part of the picture that lies in the output is sampled.
  for (int y = std::max(picture.y, 0); y < std::min(picture.y + picture.h, height_); ++y)
    lines_[static_cast<std::size_t>(y)] = static_cast<int>(static_cast<long>(y - picture.y) * kScanLines / picture.h);
  for (int x = std::max(picture.x, 0); x < std::min(picture.x + picture.w, width_); ++x)
    columns_[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long>(x - picture.x) * kWidth / picture.w);
  // Columns go left to right in order and never skip back, so a row is a
  // run per source column between two bars.
  while (left_bar_ < width_ && columns_[static_cast<std::size_t>(left_bar_)] < 0) ++left_bar_;
  if (left_bar_ < width_) first_column_ = columns_[static_cast<std::size_t>(left_bar_)];
  for (int x = left_bar_; x < width_ && columns_[static_cast<std::size_t>(x)] >= 0; ++x) {
    const auto c = static_cast<std::size_t>(columns_[static_cast<std::size_t>(x)] - first_column_);
    if (c >= runs_.size()) runs_.resize(c + 1, 0);
    ++runs_[c];
  }
  for (int r : runs_) longest_run_ = std::max(longest_run_, r);
}

std::pair<int, int> PictureLayout::rows_showing(int first_line, int last_line) const {
  // Scan lines go down the picture in order, so the rows showing a run of
  // them are a run too.
  int first = -1, end = -1;
  for (int y = 0; y < height_; ++y) {
    const int line = lines_[static_cast<std::size_t>(y)];
    if (line < first_line || line > last_line) continue;
    if (first < 0) first = y;
    end = y + 1;
  }
  if (first < 0) return {0, 0};
  return {first, end};
}

}  // namespace ag
