// The frontend picture against the scan-line rule taken line by line: line
// L shows pixel row L / (scan lines per row) through the palette in force,
// black once the rows run out. The picture looks each row up once and copies
// it onto the row's other scan lines, so the register values give one, two,
// many and all-the-screen lines per row, with and without scan doubling.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// same_scanlines against drawing both pictures and comparing them: pairs
// that differ in what shows and pairs whose differences do not show (a
// colour no pixel uses, two entries of one colour, rows below the last
// line, register values of equal row heights, a picture stretched over one
// colour, black in text mode and in graphics).
TEST(SameScanlines, AgreesWithComparingTheDrawnPictures) {
  struct Picture {
    bool graphics = true;
    u8 crtc9 = Display::kNormalCrtc9;
    std::vector<u8> palette = std::vector<u8>(768, 0);
    std::vector<u8> page = std::vector<u8>(65536, 0);
  };
  auto display_of = [](const Picture& p) {
    auto d = std::make_unique<Display>();
    if (p.graphics) d->set_graphics_mode();
    d->set_palette(std::span<const u8, 768>(p.palette.data(), 768));
    auto page = std::make_unique<Page>();
    std::copy(p.page.begin(), p.page.end(), page->bytes().begin());
    d->present(*page);
    d->write_crtc9(p.crtc9);
    if (!p.graphics) d->set_text_mode();
    return d;
  };
  auto drawn = [](const Display& d) {
    std::vector<u32> out(320 * kScanLines);
    render_scanlines(d, std::span<u32, 320 * kScanLines>(out.data(), out.size()));
    return out;
  };

  Picture base;
  for (int i = 0; i < 768; ++i) base.palette[static_cast<std::size_t>(i)] = static_cast<u8>((i * 7) % 64);
  for (std::size_t i = 0; i < 64000; ++i) base.page[i] = static_cast<u8>(i % 200);  // entries 200.. unused
  struct Case {
    const char* name;
    std::function<void(Picture&)> change;
    bool same;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Picture&) {}, true},
      {"an unused colour", [](Picture& p) { p.palette[3 * 230] ^= 1; }, true},
      {"a used colour", [](Picture& p) { p.palette[3 * 17 + 2] ^= 1; }, false},
      {"a pixel", [](Picture& p) { p.page[12345] ^= 1; }, false},
      {"a pixel to an entry of its colour",
       [](Picture& p) {
         std::copy_n(p.palette.begin() + 3 * 5, 3, p.palette.begin() + 3 * 250);
         p.page[5] = 250;
       },
       true},
      {"the tail", [](Picture& p) { p.page[64100] ^= 1; }, true},
      {"a row below the last line", [](Picture& p) { p.crtc9 = 0x1F; }, false},
      {"equal row heights", [](Picture& p) { p.crtc9 = 0x80; }, true},
      {"text mode", [](Picture& p) { p.graphics = false; }, false},
  };
  for (const Case& c : cases) {
    Picture changed = base;
    c.change(changed);
    const auto a = display_of(base);
    const auto b = display_of(changed);
    EXPECT_EQ(drawn(*a) == drawn(*b), c.same) << c.name;  // the table itself
    EXPECT_EQ(same_scanlines(*a, *b), c.same) << c.name;
    EXPECT_EQ(same_scanlines(*b, *a), c.same) << c.name;
  }

  // Stretched pictures: what a row shows differs only where rows run out or
  // the pictures are of more than one colour.
  Picture flat;
  flat.palette[3 * 9] = 40;
  std::fill_n(flat.page.begin(), 64000, u8{9});
  Picture rows_below = flat;
  rows_below.page[199 * 320] = 0;  // shown at two lines a row, not at three
  Picture text = flat;
  text.graphics = false;
  Picture black = flat;
  black.palette[3 * 9] = 0;
  const std::vector<u8> heights = {0x41, 0x02, 0x1F, 0x80, 0x00};
  for (const Picture* p : {&flat, &rows_below, &text, &black})
    for (u8 h : heights)
      for (u8 k : heights) {
        Picture x = flat, y = *p;
        x.crtc9 = h;
        y.crtc9 = k;
        const auto a = display_of(x);
        const auto b = display_of(y);
        EXPECT_EQ(same_scanlines(*a, *b), drawn(*a) == drawn(*b)) << int{h} << " " << int{k};
      }
  // Both in text mode: both black, whatever they hold.
  Picture text2 = base;
  text2.graphics = false;
  EXPECT_TRUE(same_scanlines(*display_of(text), *display_of(text2)));
}

}  // namespace
}  // namespace ag
