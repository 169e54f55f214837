// The frontend picture against the scan-line rule taken line by line: line
// L shows pixel row L / (scan lines per row) through the palette in force,
// black once the rows run out. The picture looks each row up once and copies
// it onto the row's other scan lines, so the register values give one, two,
// many and all-the-screen lines per row, with and without scan doubling.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "display/display.h"

namespace ag {
namespace {

TEST(RenderScanlines, EveryLineFollowsTheRowItShows) {
  std::mt19937 rng(9);
  auto display = std::make_unique<Display>();
  display->set_graphics_mode();
  std::vector<u8> palette(768);
  for (auto& c : palette) c = static_cast<u8>(rng() % 64);
  display->set_palette(std::span<const u8, 768>(palette.data(), 768));
  auto page = std::make_unique<Page>();
  for (auto& b : page->bytes()) b = static_cast<u8>(rng());
  display->present(*page);
  const auto rgb = rgb_palette(*display);

  const u8 registers[] = {0x41, 0x40, 0x00, 0x01, 0x02, 0x1F, 0x5E, 0x80, 0x81, 0x9F, 0xC1, 0xFF};
  std::vector<u32> out(320 * kScanLines);
  for (u8 crtc9 : registers) {
    display->write_crtc9(crtc9);
    std::fill(out.begin(), out.end(), 0xDEADBEEFu);
    render_scanlines(*display, std::span<u32, 320 * kScanLines>(out.data(), out.size()));
    const int per_row = lines_per_row(crtc9);
    for (int line = 0; line < kScanLines; ++line) {
      const int row = line / per_row;
      for (int x = 0; x < 320; ++x) {
        const u32 want = row < 200 ? rgb[display->screen()[static_cast<std::size_t>(row * 320 + x)]] : 0u;
        ASSERT_EQ(out[static_cast<std::size_t>(line * 320 + x)], want)
            << "register " << int{crtc9} << " line " << line << " x " << x;
      }
    }
  }
}

}  // namespace
}  // namespace ag
