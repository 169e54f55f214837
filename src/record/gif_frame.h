#pragma once
// One GIF frame as what changed since the previous one.
//
// A frame's picture (its canvas) is the scan-line image scaled into the
// output size in the exact colours of palette_image(). A frame is coded as
// the smallest rectangle holding every pixel that differs from the previous
// canvas, in one of two ways, whichever is smaller:
//   opaque       every pixel of the rectangle in its colour;
//   transparent  unchanged pixels may be the transparent entry, which shows
//                the previous frame through.
// The colours come from the global table (chosen for the whole show,
// gif_palette.h, or the first frame's palette) while it holds every colour
// the frame needs, the codes starting as narrow as the highest entry used
// allows; else, or where it is smaller, from a local table of just those
// colours. The smallest of these ways is coded once more with a parse that
// looks ahead. Frames are kept on screen (disposal "do not dispose"), so
// a decoder's canvas after frame k is canvas k, whatever it was before.
//
// Coding a frame depends only on the two canvases, the global table and
// the delay: frames can be coded on any thread in any order.
#include <array>
#include <string>
#include <vector>

#include "display/types.h"
#include "picture/layout.h"

namespace ag {

using GifCanvas = std::vector<u32>;  // width x height, 0xRRGGBB, rows packed
using GifColours = std::array<u32, 256>;

// The picture of a GIF frame: `lines` with the palette `dac`, scaled as
// `layout` says, black bars around it.
void gif_canvas(const PictureLayout& layout, const ScanlineImage& lines, const GifColours& dac, GifCanvas& out);

// The colour table of the first frame's picture (its palette_image()): the
// global table when the show was not surveyed ahead.
GifColours gif_global_colours(const PictureLayout& layout, const ScanlineImage& lines, const GifColours& dac);

// The start of the file: the screen of width x height with the global
// colour table, looping forever.
std::vector<u8> gif_file_header(int width, int height, const GifColours& global);
// The end of the file.
std::vector<u8> gif_file_trailer();

// The bytes of one frame (graphic control, image descriptor, local colour
// table, image data) showing `current` over `previous` (null for the first
// frame) for `delay` hundredths of a second.
std::vector<u8> gif_frame(const GifCanvas* previous, const GifCanvas& current, int width, int height,
                          const GifColours& global, int delay);

}  // namespace ag
