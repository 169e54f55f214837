#pragma once
// Raster effects. Inputs are fields of the data block and a target page the
// caller chooses; results stay in the block and the page.
#include <span>

#include "data/data_block.h"
#include "display/display.h"
#include "display/page.h"

namespace ag {

// The shared generator: steps rng_state, then sums the eight neighbours of
// the old state in the block laid out as rows of 80 bytes; returns the sum
// rotated right by 3 bits.
u16 sample_random(DataBlock& db);

// In-place, serial blur of work_count cells (0 meaning 65536) from
// heat_start, with hot rows of 200 around the run unless hot_rows_off is 1.
void diffuse(DataBlock& db, Page& target);

// Ornament strip at columns 250..309, then rows 0 and 199 set to 0.
void draw_sidebar(const DataBlock& db, Page& target);
// Colour 30 wherever rows 50..199 of the title mask have ink, into rows 0..149.
void overlay_title(Page& target);
// The same with a given 320 x 200 mask in place of the stored one.
void overlay_title(Page& target, std::span<const u8, 64000> mask);
// The keyed sprite with its top-left pixel at (x1, y1); 35 is transparent.
void blit_sprite(const DataBlock& db, Page& target);

// Bresenham walk from (x1, y1) to (x2, y2) recording y per column in edge_table.
void trace_edge(DataBlock& db);
// present, clear BackPage, then flip_picture_a squeezed to width x2 at
// column flip_left of rows 100..199.
void flip_frame(DataBlock& db, Page& back, Display& display);

// 31 refreshes of growing scan-line height on CRTC register 9.
void stretch_scanlines(Display& display);

}  // namespace ag
