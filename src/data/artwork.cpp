// The artwork, drawn by tools/artgen and committed under assets/, is
// compiled in as constant arrays by cmake/assets.cmake; this file only hands
// them out with their fixed sizes.
#include "data/assets.h"

namespace ag::assets {

namespace embedded {
extern const u8 flip_picture_a[12500];
extern const u8 flip_picture_b[12500];
extern const u8 sprite_picture[6000];
extern const u8 sidebar_picture[12000];
extern const u8 palette_picture[768];
extern const u8 title_mask[64000];
extern const u8 picture_store[23584];
}  // namespace embedded

std::span<const u8, 12500> flip_picture_a() { return std::span<const u8, 12500>(embedded::flip_picture_a); }
std::span<const u8, 12500> flip_picture_b() { return std::span<const u8, 12500>(embedded::flip_picture_b); }
std::span<const u8, 6000> sprite_picture() { return std::span<const u8, 6000>(embedded::sprite_picture); }
std::span<const u8, 12000> sidebar_picture() { return std::span<const u8, 12000>(embedded::sidebar_picture); }
std::span<const u8, 768> palette_picture() { return std::span<const u8, 768>(embedded::palette_picture); }
std::span<const u8, 64000> title_mask() { return std::span<const u8, 64000>(embedded::title_mask); }
std::span<const u8, 23584> picture_store() { return std::span<const u8, 23584>(embedded::picture_store); }

}  // namespace ag::assets
