#pragma once
// The lettering of the artwork: a pen-stroke alphabet for hand lettering, a
// 5-pixel-high pixel alphabet for small captions, both drawn for this
// project.
#include <string_view>
#include <vector>

#include "geometry.h"

namespace artgen {

// Hand lettering. Font units: baseline at y = 0, capitals 10 high, small
// letters 6.5, y pointing up. Returns the pen paths of the line of text laid
// out from x = 0, slanted by `slant` (x += slant * y), with `tracking` units
// between letters, and its advance width in `width`.
std::vector<Polyline> letter_paths(std::string_view text, double tracking, double slant, double* width = nullptr);

// Pixel capitals: 5 rows; each glyph is a list of rows of '#' and '.'.
struct PixelGlyph {
  int width;
  const char* rows[5];
};
const PixelGlyph& pixel_glyph(char c);
// Width in pixels of a line of pixel capitals with one blank column between
// glyphs.
int pixel_text_width(std::string_view text);

}  // namespace artgen
