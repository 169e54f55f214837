// Kept apart from the entry so that a frontend built without the entry (the
// browser page) paces its presents by the same rule.
#include <cmath>

#include "app/app.h"
#include "display/display.h"

namespace ag {

// Refreshes per present under an --fps cap: the fewest whole 70.086 Hz
// refreshes that keep presents at or below N a second. A 1 % tolerance lets
// 35 (2.0025 refreshes) and 70 mean two refreshes and one.
u64 present_hold_cycles(unsigned fps) {
  if (fps == 0) return 0;
  const double refreshes = static_cast<double>(Display::kDotClock) /
                           static_cast<double>(Display::kCyclesPerRefresh) / fps;
  u64 whole = static_cast<u64>(std::ceil(refreshes * 0.99));
  if (whole < 1) whole = 1;
  return whole * Display::kCyclesPerRefresh;
}

}  // namespace ag
