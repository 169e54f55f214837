// Stored pictures put onto a page: the ornament strip, the title lettering
// and the keyed sprite. None of them clips: offsets wrap like everywhere
// else on a page.
#include <algorithm>
#include <cstring>

#include "data/assets.h"
#include "effects/effects.h"

namespace ag {

namespace {

constexpr unsigned kRow = 320;

constexpr unsigned kStripColumn = 250;
constexpr unsigned kStripWidth = 60;

constexpr unsigned kTitleFirstMaskByte = 50 * kRow;  // mask rows 50..199 ...
constexpr unsigned kTitleBytes = 150 * kRow;         // ... onto page rows 0..149
constexpr u8 kTitleColour = 30;

constexpr unsigned kSpriteWidth = 100;

// clang's cost model for WebAssembly SIMD (the page) takes the sprite's
// keyed row for not worth sixteen bytes a step, and leaves it a byte at a
// time, more than twice as slow in the browser; GCC goes wide by itself.
// Only there: for x86 clang cannot do it as asked and says so (an error
// under -Werror), and its own choice is wide anyway.
#if defined(__clang__) && defined(__wasm__)
#define AG_WIDE_LOOP _Pragma("clang loop vectorize(enable) vectorize_width(16)")
#else
#define AG_WIDE_LOOP
#endif
constexpr unsigned kSpriteHeight = 60;
constexpr u8 kTransparent = 35;

}  // namespace

void draw_sidebar(const DataBlock& db, Page& target) {
  const auto strip = db.region(at::sidebar_picture, kStripWidth * kHeight);
  // Rows 0..199 at columns 250..309 never reach the tail, so plain copies do.
  for (unsigned r = 0; r < kHeight; ++r)
    std::memcpy(target.data() + r * kRow + kStripColumn, strip.data() + r * kStripWidth, kStripWidth);
  // The first and last rows go black across the full width, strip included.
  std::fill_n(target.data(), kRow, u8{0});
  std::fill_n(target.data() + (kHeight - 1) * kRow, kRow, u8{0});
}

void overlay_title(Page& target, std::span<const u8, 64000> mask) {
  const u8* ink = mask.data() + kTitleFirstMaskByte;
  u8* page = target.data();
  // Written as a select that reads and stores every byte (the unchanged
  // ones with their own value), so the loop goes wide instead of branching
  // per byte. The read comes first, whatever the mask says: a compiler that
  // cannot tell how far the page's bytes reach would otherwise read only
  // where the mask is clear, one byte at a time.
  for (unsigned i = 0; i < kTitleBytes; ++i) {
    const u8 old = page[i];
    page[i] = ink[i] != 0 ? kTitleColour : old;
  }
}

void overlay_title(Page& target) { overlay_title(target, assets::title_mask()); }

void blit_sprite(const DataBlock& db, Page& target) {
  const auto sprite = db.region(at::sprite_picture, kSpriteWidth * kSpriteHeight);
  // The product is taken modulo 65536 like the sum, so negative coordinates
  // wrap to the tail and the bottom of the page.
  auto o = static_cast<u16>(static_cast<u16>(db.y1() * static_cast<int>(kRow)) + db.x1());
  const u8* src = sprite.data();
  // A row that does not run past offset 65535 is a plain run of bytes: a
  // select per byte, stored whether drawn or not, goes wide. Only the row
  // that straddles the page's end goes byte by byte with wrapped offsets.
  u8* page = target.data();
  for (unsigned row = 0; row < kSpriteHeight; ++row, src += kSpriteWidth) {
    if (o + kSpriteWidth <= kPageBytes) {
      u8* dst = page + o;
      AG_WIDE_LOOP
      for (unsigned col = 0; col < kSpriteWidth; ++col) {
        const u8 old = dst[col];  // read whatever the key says, as in overlay_title
        dst[col] = src[col] != kTransparent ? src[col] : old;
      }
    } else {
      for (unsigned col = 0; col < kSpriteWidth; ++col) {
        const auto at = static_cast<u16>(o + col);
        if (src[col] != kTransparent) target[at] = src[col];
      }
    }
    o = static_cast<u16>(o + kRow);
  }
}

// Where blit_sprite puts the sprite's first byte; its rows follow 320 apart,
// every offset modulo 65536.
u16 sprite_offset(const DataBlock& db) {
  return static_cast<u16>(static_cast<u16>(db.y1() * kWidth) + db.x1());
}

// The visible bytes of the sprite's area at `o` taken back from the picture
// (the tail stays as the blit left it, as copy_page leaves it).
void restore_sprite_area(const Page& picture, Page& back, u16 o) {
  for (unsigned row = 0; row < kSpriteHeight; ++row, o = static_cast<u16>(o + kWidth)) {
    if (o + kSpriteWidth <= kVisibleBytes) {
      std::copy_n(picture.data() + o, kSpriteWidth, back.data() + o);
      continue;
    }
    for (unsigned col = 0; col < kSpriteWidth; ++col) {
      const auto at = static_cast<u16>(o + col);
      if (at < kVisibleBytes) back[at] = picture[at];
    }
  }
}

void mark_sprite_rows(std::bitset<kHeight>& rows, u16 o) {
  for (unsigned row = 0; row < kSpriteHeight; ++row, o = static_cast<u16>(o + kWidth))
    for (unsigned col : {0u, kSpriteWidth - 1}) {
      // A sprite row covers at most two page rows: those of its ends, or
      // of its ends either side of the wrap past 65535.
      const auto at = static_cast<u16>(o + col);
      if (at < kVisibleBytes) rows.set(at / kWidth);
    }
}

}  // namespace ag
