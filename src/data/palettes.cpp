// PROVISIONAL: replaced by the palette and sine-table rules.
#include "data/assets.h"

namespace ag::assets {
Palette palette_bolts() { return {}; }
Palette palette_noise() { return {}; }
Palette palette_spiral() { return {}; }
Palette palette_terrain() { return {}; }
Palette palette_globe() { return {}; }
Palette palette_flip() { return {}; }
std::array<i16, 320> sine_table() { return {}; }
}  // namespace ag::assets
