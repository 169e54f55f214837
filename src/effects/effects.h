#pragma once
// Raster effects. Inputs are fields of the data block and a target page the
// caller chooses; results stay in the block and the page.
#include <bitset>
#include <span>

#include "data/data_block.h"
#include "display/display.h"
#include "display/page.h"

namespace ag {

// The shared generator: steps rng_state, then sums the eight neighbours of
// the old state in the block laid out as rows of 80 bytes; returns the sum
// rotated right by 3 bits.
u16 sample_random(DataBlock& db);

namespace random_detail {
inline constexpr u16 kMultiplier = 35077;  // 1 more than a multiple of 4: full period
inline constexpr int kRow = 80;            // neighbours as if the block were rows of 80 bytes

inline u16 next_state(u16 s) { return static_cast<u16>(u32{s} * kMultiplier + 1u); }

// The eight neighbours of offset s summed, rotated right by 3 within 16 bits.
inline u16 sample_at(const u8* block, u16 s) {
  unsigned sum = 0;
  if (s > kRow && s < 65535 - kRow) {
    // All eight neighbours inside the block: no offset wraps.
    const u8* c = block + s;
    sum = c[-1] + c[-kRow] + c[-kRow + 1] + c[-kRow - 1] + c[1] + c[kRow] + c[kRow - 1] + c[kRow + 1];
  } else {
    constexpr int kNeighbours[8] = {-1, -kRow, -kRow + 1, -kRow - 1, 1, kRow, kRow - 1, kRow + 1};
    for (int d : kNeighbours) sum += block[static_cast<u16>(s + d)];
  }
  // sum < 2048, so bits 8..12 of the result stay clear.
  return static_cast<u16>((sum >> 3) | ((sum & 7u) << 13));
}

inline void store_state(u8* block, u16 s) {
  block[at::rng_state] = static_cast<u8>(s);
  block[at::rng_state + 1] = static_cast<u8>(s >> 8);
}
}  // namespace random_detail

// `count` calls of sample_random, each result handed to `use`, which must
// neither read nor change the data block (it may draw into a page). The
// block ends as after the same calls one by one. The state stays in a
// register between the calls; it goes into the block before a call whose
// eight neighbours reach its own two bytes (which then sum the new state, as
// one call on its own does), and after the last call.
template <class Use>
void sample_random_run(DataBlock& db, u32 count, Use&& use) {
  using namespace random_detail;
  u8* block = db.bytes().data();
  auto s = static_cast<u16>(block[at::rng_state] | (block[at::rng_state + 1] << 8));
  // The old states whose neighbours include offset rng_state or the byte
  // after it: rng_state - 81 .. rng_state + 82.
  constexpr u16 kNearFirst = at::rng_state - 81;
  constexpr u16 kNearCount = 81 + 82 + 1;
  for (u32 i = 0; i < count; ++i) {
    const u16 next = next_state(s);
    if (static_cast<u16>(s - kNearFirst) < kNearCount) store_state(block, next);
    const u16 result = sample_at(block, s);
    s = next;
    use(result);
  }
  store_state(block, s);
}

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
// Where blit_sprite puts the sprite's first byte for the current x1, y1.
u16 sprite_offset(const DataBlock& db);
// The visible bytes of the sprite's area from offset o taken back from
// `picture` (the tail keeps what the blit left, as copy_page leaves it).
void restore_sprite_area(const Page& picture, Page& back, u16 o);
// Sets the bits of the visible rows that the sprite's area from o touches.
void mark_sprite_rows(std::bitset<kHeight>& rows, u16 o);

// Bresenham walk from (x1, y1) to (x2, y2) recording y per column in edge_table.
void trace_edge(DataBlock& db);
// present, clear BackPage, then flip_picture_a squeezed to width x2 at
// column flip_left of rows 100..199.
void flip_frame(DataBlock& db, Page& back, Display& display);
// What flip_frame draws after its present and clear; sets, when given, the
// bits of the visible rows it draws into.
void draw_flip_picture(DataBlock& db, Page& back, std::bitset<kHeight>* rows);

// 31 refreshes of growing scan-line height on CRTC register 9.
void stretch_scanlines(Display& display);

}  // namespace ag
