// The card-flip warp: a Bresenham walk that records, per column, the row of
// the line it passes there, and a frame that draws the card picture with
// each screen column taken from the picture column the walk recorded.
#include <algorithm>

#include "effects/effects.h"

namespace ag {

namespace {

constexpr int kRow = 320;
constexpr int kTableColumns = 320;  // entries of edge_table
constexpr u16 kLongestWalk = 320;
constexpr int kPictureRows = 100;
constexpr int kFirstScreenRow = 100;

i16 wrap16(int v) { return static_cast<i16>(v); }

}  // namespace

void trace_edge(DataBlock& db) {
  const i16 x1 = db.x1();
  const i16 y1 = db.y1();
  const i16 dx = wrap16(db.x2() - x1);
  const i16 dy = wrap16(db.y2() - y1);
  // 16-bit absolute values: -(-32768) stays -32768, as in draw_line, whose
  // choice of major axis and error terms this walk shares.
  const i16 adx = dx > 0 ? dx : wrap16(-dx);
  const i16 ady = dy > 0 ? dy : wrap16(-dy);
  const int sx = dx > 0 ? 1 : -1;
  const int sy = dy > 0 ? 1 : -1;
  const bool y_major = dy > 0 ? adx <= dy : ady > adx;
  const i16 n = y_major ? ady : adx;
  const i16 m = y_major ? adx : ady;
  const i16 inc1 = wrap16(2 * m);
  const i16 inc2 = wrap16(2 * m - 2 * n);
  i16 e = wrap16(2 * m - n);

  // The scratch words are stored even when the walk is refused below.
  db.word(at::line_walk, 0) = adx;
  db.word(at::line_walk, 1) = ady;
  db.word(at::line_walk, 2) = inc1;
  db.word(at::line_walk, 3) = inc2;
  db.word(at::line_walk, 4) = e;

  // The major distance counts as an unsigned 16-bit number, so the one
  // wrapped distance that stays negative (32768) is refused with the other
  // long ones, and a distance of 0 walks no steps.
  const u16 steps = static_cast<u16>(n);
  if (steps > kLongestWalk) return;

  // Columns outside the table are walked but not recorded: the walk, and
  // with it every later entry, is as if the table were only 320 wide.
  i16 x = x1;
  auto y = static_cast<u8>(y1);
  for (u16 k = 0; k < steps; ++k) {
    if (x >= 0 && x < kTableColumns) db[static_cast<u16>(at::edge_table + x)] = y;
    if (e >= 0) {
      e = wrap16(e + inc2);
      x = wrap16(x + sx);
      y = static_cast<u8>(y + sy);
    } else {
      e = wrap16(e + inc1);
      if (y_major)
        y = static_cast<u8>(y + sy);
      else
        x = wrap16(x + sx);
    }
  }
}

void flip_frame(DataBlock& db, Page& back, Display& display) {
  display.present_and_clear(back);
  draw_flip_picture(db, back, nullptr);
}

void draw_flip_picture(DataBlock& db, Page& back, std::bitset<kHeight>* rows) {
  trace_edge(db);

  // Only as many columns as the table has entries; a width of 0 or less
  // draws nothing.
  const int columns = std::clamp<int>(db.x2(), 0, kTableColumns);
  const i16 left = db.flip_left();
  const u16 width = db.flip_width();
  db.flip_row() = 0;
  for (int v = 0; v < kPictureRows; ++v) {
    const auto o = static_cast<u16>((kFirstScreenRow + v) * kRow + left);
    // Row start and column both wrap within the block: an entry past the
    // picture row reads on into the bytes after it, never outside the block.
    const auto row = static_cast<u16>(at::flip_picture_a + v * width);
    if (rows && columns > 0)
      // A run of at most 320 bytes touches at most two page rows, those of
      // its ends (with the wrap past 65535, the last row and row 0).
      for (const auto end : {o, static_cast<u16>(o + columns - 1)})
        if (end < kVisibleBytes) rows->set(end / kRow);
    if (o + columns <= 65536 && row + 255 < 65536) {
      // Neither the screen row nor any picture byte a column can name
      // (columns are bytes) wraps: plain pointers.
      const u8* block = db.bytes().data();
      const u8* edge = block + at::edge_table;
      const u8* picture = block + row;
      u8* dst = back.data() + o;
      for (int c = 0; c < columns; ++c) dst[c] = picture[edge[c]];
    } else {
      for (int c = 0; c < columns; ++c) {
        const u8 column = db[static_cast<u16>(at::edge_table + c)];
        back[static_cast<u16>(o + c)] = db[static_cast<u16>(row + column)];
      }
    }
    db.flip_row() = static_cast<u16>(v + 1);
  }
}

}  // namespace ag
