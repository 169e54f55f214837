/*
 * Chooses the window size and enlarges the scan-line image through PictureLayout.
 */
#include "window/layout.h"

#include "display/display.h"

namespace ag {

WindowSize window_size(unsigned scale) {
  if (scale == 0) return {960, 720};
  return {static_cast<int>(320 * scale), static_cast<int>(240 * scale)};
}

void scale_scanlines(std::span<const u32> scanlines, int w, int h, std::vector<u32>& out) {
  out.assign(static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0), 0);
  // By now the output is sized and zeroed, so a short source leaves a blank image, not stale
  // pixels.
  if (w <= 0 || h <= 0 || scanlines.size() < kScanlinePixels) return;
  const PictureLayout layout(w, h, {0, 0, w, h});
  layout.scale(scanlines.first<kScanlinePixels>(), out.data(), w, u32{0});
}

}  // namespace ag
