#pragma once
// The stored assets: palettes and the sine table made by their rules, and the
// artwork (pictures, title mask, picture store) drawn by tools/ and embedded
// at build time.
#include <array>
#include <span>

#include "display/types.h"

namespace ag::assets {

using Palette = std::array<u8, 768>;

Palette palette_bolts();
Palette palette_noise();
Palette palette_spiral();
Palette palette_terrain();
Palette palette_globe();
Palette palette_flip();

// 320 signed entries, amplitude 256, period 256; cos(i) = entry i + 64.
std::array<i16, 320> sine_table();

// Artwork. Sizes are fixed; the bytes come from the committed assets.
std::span<const u8, 12500> flip_picture_a();   // 125 x 100
std::span<const u8, 12500> flip_picture_b();   // 125 x 100
std::span<const u8, 6000> sprite_picture();    // 100 x 60, 35 transparent
std::span<const u8, 12000> sidebar_picture();  // 60 x 200
std::span<const u8, 768> palette_picture();    // first stored picture's palette / 4
std::span<const u8, 64000> title_mask();       // 320 x 200, non-zero is ink
std::span<const u8, 23584> picture_store();    // two PCX files, second at 19400

inline constexpr std::size_t kSecondPictureOffset = 19400;

}  // namespace ag::assets
