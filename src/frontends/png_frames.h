#pragma once
// A small libpng writer for the recorder's frame files: 8-bit palette
// pictures (the raw screen with the palette in force) and true-colour
// pictures (the scan-line image). Errors come back as one line.
#include <array>
#include <string>

#include "display/types.h"

namespace ag::png_frames {

// `pixels` holds width x height palette indices, rows packed.
bool write_indexed(const std::string& path, int width, int height, const u8* pixels,
                   const std::array<u32, 256>& colours, std::string& error);
// `pixels` holds width x height pixels of 0xRRGGBB, rows packed.
bool write_rgb(const std::string& path, int width, int height, const u32* pixels, std::string& error);

}  // namespace ag::png_frames
