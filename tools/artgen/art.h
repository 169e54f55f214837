#pragma once
// The artwork, each picture drawn from scratch by code.
#include <cstdint>
#include <vector>

namespace artgen {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // row after row, one palette index each
};

Picture card_emblem();   // 125 x 100: oval frame and emblem; 0, 31 and edge greys 14, 17, 21
Picture card_face();     // 125 x 100: oval frame and cartoon face; 0, 31 and edge greys 8..24
Picture sidebar();       // 60 x 200: ornament band with a medallion; 0, 255, shading 56..244
Picture title_mask();    // 320 x 200: lettering ink 8..31 on 0
Picture rug_rider();     // 100 x 60: sprite, 35 transparent
Picture conversation();  // 320 x 200: first stored picture
Picture farewell();      // 320 x 200: second stored picture, 31 on 0

// The first stored picture's palette, 6-bit components; its file palette is
// this scaled to 8 bits. Also the colours of the sprite.
std::vector<std::uint8_t> conversation_palette();

// 6-bit to 8-bit, so that dividing by 4 gives the 6-bit value back.
inline std::uint8_t to8(std::uint8_t v6) { return static_cast<std::uint8_t>((v6 << 2) | (v6 >> 4)); }

}  // namespace artgen
