/*
 * Places a picture inside an output area and resamples scan lines to a requested size. Placement
 * is either the largest centred 4:3 rectangle or whole-number column and row scales, with the 4:3
 * fit as the fallback when no whole scale suits.
 */
#include "frontends/window_layout.h"

#include <cmath>

#include "display/display.h"

namespace ag {

namespace {

PictureRect centred(int out_w, int out_h, int w, int h) { return {(out_w - w) / 2, (out_h - h) / 2, w, h}; }

PictureRect fit_four_by_three(int out_w, int out_h) {
  if (out_w <= 0 || out_h <= 0) return {};
  // Compare out_w / out_h with 4 / 3 in integers.
  if (static_cast<long>(out_w) * 3 >= static_cast<long>(out_h) * 4) {
    // Adding 1 before dividing by 3 rounds to nearest: a height of 100 gives 401 / 3 = 133.
    int w = static_cast<int>((static_cast<long>(out_h) * 4 + 1) / 3);
    if (w > out_w) w = out_w;
    return centred(out_w, out_h, w, out_h);
  }
  int h = static_cast<int>((static_cast<long>(out_w) * 3 + 2) / 4);
  if (h > out_h) h = out_h;
  return centred(out_w, out_h, out_w, h);
}

}  // namespace

PictureRect picture_rect(int out_w, int out_h, bool integer_scale) {
  if (!integer_scale) return fit_four_by_three(out_w, out_h);
  const int max_a = out_w / kWidth;
  // Tries the tallest row scale first and goes lower only if no column scale has an acceptable
  // aspect.
  for (int b = out_h / kHeight; b >= 1 && max_a >= 1; --b) {
    // The column width whose pixel aspect b / a is closest to 1.2, judged
    // by ratio (log distance) so that too wide and too narrow weigh alike.
    int best = 0;
    double best_err = 0;
    for (int a = 1; a <= max_a; ++a) {
      const double aspect = static_cast<double>(b) / a;
      if (aspect < 1.0 || aspect > 1.5) continue;
      const double err = std::fabs(std::log(aspect / 1.2));
      // For b = 3, a = 3 (aspect 1.0, error 0.18) beats a = 2 (aspect 1.5, error 0.22).
      if (best == 0 || err < best_err) {
        best = a;
        best_err = err;
      }
    }
    if (best != 0) return centred(out_w, out_h, kWidth * best, kHeight * b);
  }
  return fit_four_by_three(out_w, out_h);
}

WindowSize window_size(unsigned scale) {
  // Zero gives the same size as a scale of 3.
  if (scale == 0) return {960, 720};
  return {static_cast<int>(320 * scale), static_cast<int>(240 * scale)};
}

void scale_scanlines(std::span<const u32> scanlines, int w, int h, std::vector<u32>& out) {
  // Negative sizes count as zero, as the cast would make them huge. With too few scan lines the
  // output stays all zero.
  out.assign(static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0), 0);
  if (w <= 0 || h <= 0 || scanlines.size() < static_cast<std::size_t>(kWidth) * kScanLines) return;
  std::vector<int> column(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x)
    column[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long>(x) * kWidth / w);
  for (int y = 0; y < h; ++y) {
    // Since y < h, the rounded-down result stays below kScanLines.
    const std::size_t line = static_cast<std::size_t>(static_cast<long>(y) * kScanLines / h);
    const u32* src = scanlines.data() + line * kWidth;
    u32* dst = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) dst[x] = src[column[static_cast<std::size_t>(x)]];
  }
}

}  // namespace ag
