// The scan-line stretch: one more scan line per pixel row at every refresh,
// through the maximum-scan-line register alone.
#include "effects/effects.h"

namespace ag {

namespace {

constexpr u8 kScanDoubling = 0x80;  // the only bit carried over from the register
constexpr u8 kFirstHeight = 2;
constexpr u8 kLastHeight = 32;  // spills into bit 5 and leaves the field at 0

}  // namespace

void stretch_scanlines(Display& display) {
  const auto b7 = static_cast<u8>(display.read_crtc9() & kScanDoubling);
  for (u8 v = kFirstHeight; v <= kLastHeight; ++v) {
    // Each write follows the start of a retrace, so every step lasts exactly
    // one refresh, also when the call begins inside a retrace.
    display.wait_retrace();
    display.write_crtc9(static_cast<u8>(b7 + v));
  }
}

}  // namespace ag
