#pragma once
// PNG previews of indexed pictures.
#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

// Writes `pixels` (width x height palette indices) as an RGB PNG, each index
// shown in the colour of a 6-bit palette (768 bytes).
void write_png(const std::string& path, const std::vector<std::uint8_t>& pixels, int width, int height,
               const std::vector<std::uint8_t>& palette6);

}  // namespace artgen
