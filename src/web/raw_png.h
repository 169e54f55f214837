#pragma once
// The raw screenshot of the page: the 320 x 200 frame as an 8-bit indexed
// PNG with its 256-colour palette, as the window saves it. The browser
// build has no libpng nor deflate, so the image data goes in stored
// (uncompressed) deflate blocks: some 65 KB, read by every PNG reader.
#include <array>
#include <span>
#include <vector>

#include "display/types.h"

namespace ag {

std::vector<u8> indexed_png(std::span<const u8, 64000> pixels, const std::array<u32, 256>& palette);

}  // namespace ag
