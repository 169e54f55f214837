#include "window/layout.h"

#include <cmath>

#include "display/display.h"

namespace ag {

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

WindowSize window_size(unsigned scale) {
  if (scale == 0) return {960, 720};
  return {static_cast<int>(320 * scale), static_cast<int>(240 * scale)};
}

void scale_scanlines(std::span<const u32> scanlines, int w, int h, std::vector<u32>& out) {
  out.assign(static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0), 0);
  if (w <= 0 || h <= 0 || scanlines.size() < kScanlinePixels) return;
  const PictureLayout layout(w, h, {0, 0, w, h});
  layout.scale(scanlines.first<kScanlinePixels>(), out.data(), w, u32{0});
}

}  // namespace ag
