// The three picture blits over any block contents, position and page:
// each must match its plain byte-by-byte definition with wrapping offsets,
// leave the block untouched, and agree with itself on a copy.
#include <array>

#include "effects/effects.h"
#include "fuzz_support.h"

using namespace ag;

namespace {

void sidebar_reference(const DataBlock& db, Page& page) {
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 60; ++c)
      page[static_cast<u16>(r * 320 + 250 + c)] = db[static_cast<u16>(at::sidebar_picture + r * 60 + c)];
  for (int i = 0; i < 320; ++i) {
    page[static_cast<u16>(i)] = 0;
    page[static_cast<u16>(199 * 320 + i)] = 0;
  }
}

void title_reference(Page& page, const std::array<u8, 64000>& mask) {
  for (int i = 0; i < 48000; ++i)
    if (mask[static_cast<std::size_t>(16000 + i)] != 0) page[static_cast<u16>(i)] = 30;
}

void sprite_reference(const DataBlock& db, Page& page) {
  for (int row = 0; row < 60; ++row)
    for (int col = 0; col < 100; ++col) {
      const u8 v = db[static_cast<u16>(at::sprite_picture + row * 100 + col)];
      const int o = db.y1() * 320 + db.x1() + row * 320 + col;  // wraps at the subscript
      if (v != 35) page[static_cast<u16>(o)] = v;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const u8 which = in.u8v() % 3;
  auto db = fuzz::make_block(in);
  auto page = fuzz::make_page(in);
  db->x1() = in.i16v();
  db->y1() = in.i16v();
  const auto db_before = fuzz::clone(*db);
  auto page2 = fuzz::clone(*page);
  auto model = fuzz::clone(*page);

  switch (which) {
    case 0:
      draw_sidebar(*db, *page);
      draw_sidebar(*db, *page2);
      sidebar_reference(*db, *model);
      break;
    case 1: {
      // A mask of sparse ink from the rest of the input.
      auto mask = std::make_unique<std::array<u8, 64000>>();
      mask->fill(0);
      u32 s = 0x27D4EB2Fu ^ in.u16v();
      const int marks = in.u8v();
      for (int i = 0; i < marks * 64; ++i) (*mask)[fuzz::next_seed(s) % 64000] = static_cast<u8>(fuzz::next_seed(s));
      overlay_title(*page, *mask);
      overlay_title(*page2, *mask);
      title_reference(*model, *mask);
      break;
    }
    default:
      blit_sprite(*db, *page);
      blit_sprite(*db, *page2);
      sprite_reference(*db, *model);
  }
  FUZZ_CHECK(fuzz::same(*page, *page2));
  FUZZ_CHECK(fuzz::same(*page, *model));
  FUZZ_CHECK(fuzz::same(*db, *db_before));
  return 0;
}
