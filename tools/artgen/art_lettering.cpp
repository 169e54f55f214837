// The second stored picture: one line of large block lettering, 31 on 0.
// Solid blocks keep the picture's run-length code small.
#include <string_view>

#include "art.h"

namespace artgen {

namespace {

// A letter's width is read from its first row, so the other four rows must be as long.
struct BlockGlyph {
  char c;
  const char* rows[5];
};

const BlockGlyph kBlocks[] = {
    {'B', {"####.", "#...#", "####.", "#...#", "####."}},
    {'Y', {"#...#", "#...#", ".###.", "..#..", "..#.."}},
    {'E', {"#####", "#....", "####.", "#....", "#####"}},
    {'!', {"##", "##", "##", "..", "##"}},
};

}  // namespace

Picture farewell() {
  constexpr int kW = 320, kH = 200;
  constexpr int kBlockW = 12, kBlockH = 16;
  const char* text = "BYE!";
  Picture p{kW, kH, std::vector<std::uint8_t>(kW * kH, 0)};
  std::vector<const BlockGlyph*> glyphs;
  // Starts at -1 because each glyph adds its width plus one gap column and the last gap is not
  // wanted: 5+5+5+2 plus three gaps makes 20 columns.
  int columns = -1;
  for (const char* c = text; *c; ++c)
    for (const BlockGlyph& g : kBlocks)
      if (g.c == *c) {
        glyphs.push_back(&g);
        columns += static_cast<int>(std::string_view(g.rows[0]).size()) + 1;
      }
  // 20 columns of 12 pixels are 240 wide, so the line starts at x = 40; five rows of 16 pixels
  // start at y = 60. A character without a block adds no width.
  int x = (kW - columns * kBlockW) / 2;
  const int y = (kH - 5 * kBlockH) / 2;
  for (const BlockGlyph* g : glyphs) {
    const int w = static_cast<int>(std::string_view(g->rows[0]).size());
    for (int r = 0; r < 5; ++r)
      for (int i = 0; i < w; ++i)
        if (g->rows[r][i] == '#')
          for (int yy = 0; yy < kBlockH; ++yy)
            for (int xx = 0; xx < kBlockW; ++xx)
              p.pixels[static_cast<std::size_t>(y + r * kBlockH + yy) * kW + x + i * kBlockW + xx] = 31;
    x += (w + 1) * kBlockW;
  }
  return p;
}

}  // namespace artgen
