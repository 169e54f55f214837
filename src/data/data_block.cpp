/*
 * Builds the block the show starts from: a zeroed block into which tables, pictures, palettes,
 * meshes and starting scalars are copied at the fixed offsets of at::. Bytes go in through put,
 * words through put_words, and single values through the named fields. What no store reaches stays
 * zero, tick_counter among them.
 */
#include "data/data_block.h"

#include <algorithm>
#include <string_view>

#include "data/assets.h"
#include "data/meshes.h"

namespace ag {

namespace {

// Never shown; the block only needs 34 bytes of text ending in '$'.
constexpr std::string_view kMessage = "afterglow - a show for VGA 13h   $";
// The text fills offsets 723 to 756, just short of palette_spiral at 758; a text over 35 bytes
// would run into that palette.
static_assert(kMessage.size() == 34 && kMessage.back() == '$');

// Nothing wraps or is checked here: offset plus size must stay within the 65536 bytes.
void put(DataBlock& b, u16 offset, std::span<const u8> bytes) {
  std::copy(bytes.begin(), bytes.end(), b.region(offset, bytes.size()).begin());
}

template <typename T, std::size_t N>
void put_words(DataBlock& b, u16 offset, const std::array<T, N>& words) {
  // Signed entries keep their bit pattern: -1 is stored as 65535.
  for (std::size_t k = 0; k < N; ++k) b.u16_at(static_cast<u16>(offset + 2 * k)) = static_cast<u16>(words[k]);
}

}  // namespace

DataBlock DataBlock::stored() {
  DataBlock b;
  for (int y = 0; y < 200; ++y) {
    // The largest entry, 199 * 320 = 63680, still fits 16 bits.
    b.u16_at(static_cast<u16>(at::row_offsets + 2 * y)) = static_cast<u16>(y * 320);
    b.u16_at(static_cast<u16>(at::row_offsets_copy + 2 * y)) = static_cast<u16>(y * 320);
  }
  for (std::size_t i = 0; i < kMessage.size(); ++i) b[static_cast<u16>(at::message_text + i)] = static_cast<u8>(kMessage[i]);

  put(b, at::palette_spiral, assets::palette_spiral());
  put(b, at::palette_noise, assets::palette_noise());
  put(b, at::flip_picture_a, assets::flip_picture_a());
  put(b, at::flip_picture_b, assets::flip_picture_b());
  put(b, at::sprite_picture, assets::sprite_picture());
  put(b, at::palette_picture, assets::palette_picture());
  // 195 + 125 = 320, the row length used above; 125 is also the width of the flip pictures.
  b.flip_left() = 195;
  b.flip_width() = 125;
  put_words(b, at::globe_vertices, meshes::globe_vertices());
  put_words(b, at::globe_triangles, meshes::globe_triangles());
  put(b, at::sidebar_picture, assets::sidebar_picture());
  put_words(b, at::sine_table, assets::sine_table());
  put(b, at::palette_terrain, assets::palette_terrain());
  put(b, at::palette_bolts, assets::palette_bolts());
  put(b, at::palette_globe, assets::palette_globe());
  put(b, at::palette_flip, assets::palette_flip());
  b.offset_y() = 1000;
  b.offset_x() = 1900;
  b.offset_z() = 4000;
  // Must agree with the table stored next: 392 records of 6 bytes from 54379 end at 56731, where
  // vertex_table begins.
  b.triangle_count() = 392;
  put_words(b, at::triangle_table, meshes::terrain_triangles());
  put_words(b, at::vertex_table, meshes::terrain_vertices());
  put_words(b, at::spare_words, std::array<u16, 4>{320, 0, 256, 0});
  b.heat_start() = 16000;
  b.rng_state() = 17185;
  // The image's last word: it ends at 58123, which is image_end.
  b.frame_counter() = 2;
  return b;
}

}  // namespace ag
