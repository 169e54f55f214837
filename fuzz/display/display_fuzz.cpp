// The display machine under any sequence of its operations: palette writes
// from any entry with any number of bytes, whole and morphed palettes, row
// clears of any count, register 9 values, presents, key events, and the
// frontends' view of it all (render_scanlines for every register value).
// Components stay 6-bit, the machine never leaves its arrays, and two
// machines fed the same operations end in the same state.
#include <algorithm>
#include <array>
#include <vector>

#include "display/display.h"
#include "fuzz_support.h"

using namespace ag;

namespace {

void apply(Display& d, Page& back, fuzz::Input& in, std::vector<u8>& bytes) {
  switch (in.u8v() % 9) {
    case 0: {
      const u8 first = in.u8v();
      bytes.assign(in.u16v() % 2000, 0);
      for (auto& b : bytes) b = in.u8v();
      d.write_palette(first, bytes);
      break;
    }
    case 1: {
      std::array<u8, 768> pal{};
      u32 s = 0x165667B1u ^ in.u16v();
      for (auto& b : pal) b = static_cast<u8>(fuzz::next_seed(s));
      if (in.flag())
        d.morph_palette(pal);
      else
        d.set_palette(pal);
      break;
    }
    case 2:
      d.clear_screen_rows(in.u16v());
      break;
    case 3:
      d.write_crtc9(in.u8v());
      break;
    case 4:
      back[in.u16v()] = in.u8v();
      d.present(back);
      break;
    case 5:
      d.key_event(in.u8v());
      break;
    case 6:
      d.wait_retrace();
      break;
    case 7:
      if (in.flag())
        d.set_graphics_mode();
      else
        d.set_text_mode();
      break;
    default:
      d.wait_key();
      (void)d.escape_down();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto a = std::make_unique<Display>();
  auto b = std::make_unique<Display>();
  auto back = std::make_unique<Page>();
  auto back2 = std::make_unique<Page>();
  a->set_graphics_mode();
  b->set_graphics_mode();
  std::vector<u8> bytes;
  // Both machines get the same operations from two readers of the input.
  fuzz::Input in_a(data, size), in_b(data, size);
  for (int op = 0; op < 64 && in_a.left() > 0; ++op) {
    apply(*a, *back, in_a, bytes);
    apply(*b, *back2, in_b, bytes);
  }
  FUZZ_CHECK(std::ranges::equal(a->screen(), b->screen()));
  FUZZ_CHECK(a->dac() == b->dac());
  FUZZ_CHECK(a->crtc9() == b->crtc9() && a->cycles() == b->cycles());
  FUZZ_CHECK(a->queued_keys() == b->queued_keys() && a->queued_keys() <= Display::kKeyQueueLimit);
  FUZZ_CHECK(a->write_entry() == b->write_entry() && a->write_component() == b->write_component());
  for (u8 c : a->dac()) FUZZ_CHECK(c <= 63);

  auto lines = std::make_unique<std::array<u32, 320 * kScanLines>>();
  render_scanlines(*a, *lines);
  const auto rgb = rgb_palette(*a);
  const int per_row = lines_per_row(a->crtc9());
  FUZZ_CHECK(per_row >= 1 && per_row <= 64);
  if (a->mode() == Display::Mode::Graphics) {
    // Each scan line shows its pixel row, or black below the last row.
    for (int line = 0; line < kScanLines; line += 7) {
      const int row = line / per_row;
      for (int x = 0; x < 320; x += 13) {
        const u32 want = row < 200 ? rgb[a->screen()[static_cast<std::size_t>(row * 320 + x)]] : 0u;
        FUZZ_CHECK((*lines)[static_cast<std::size_t>(line * 320 + x)] == want);
      }
    }
  }
  return 0;
}
