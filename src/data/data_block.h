#pragma once
// The show's one block of shared state: 65536 bytes addressed by a 16-bit
// offset. Every field lives at a fixed offset, low byte first, with no gaps.
// The layout is behaviour, not an implementation detail: sample_random reads
// raw bytes of the block, so every store shapes the pseudo-random sequence.
#include <array>
#include <cstring>
#include <span>
#include <type_traits>

#include "display/types.h"

namespace ag {

// Named scalar fields: name, type, offset.
#define AG_DATA_FIELDS(X)       \
  X(saved_radius, i16, 720)     \
  X(hot_rows_off, u8, 722)      \
  X(flip_left, i16, 34062)      \
  X(flip_row, u16, 34064)       \
  X(flip_width, u16, 34066)     \
  X(band_offset, i16, 34068)    \
  X(fill_mode, u8, 47378)       \
  X(x1, i16, 47379)             \
  X(y1, i16, 47381)             \
  X(x2, i16, 47383)             \
  X(y2, i16, 47385)             \
  X(x3, i16, 47387)             \
  X(y3, i16, 47389)             \
  X(reveal_row, u16, 47391)     \
  X(draw_colour, u16, 47405)    \
  X(work_count, u16, 47407)     \
  X(angle_b, u16, 48707)        \
  X(saved_angle, u16, 50645)    \
  X(angle_a, u16, 50647)        \
  X(angle_c, u16, 50649)        \
  X(offset_y, i16, 54371)       \
  X(offset_x, i16, 54373)       \
  X(offset_z, i16, 54375)       \
  X(triangle_count, u16, 54377) \
  X(tick_counter, u16, 58081)   \
  X(heat_start, u16, 58091)     \
  X(rng_state, u16, 58119)      \
  X(frame_counter, u16, 58121)

// Offsets of tables, pictures and working storage.
namespace at {
#define AG_FIELD_OFFSET(name, type, offset) inline constexpr u16 name = offset;
AG_DATA_FIELDS(AG_FIELD_OFFSET)
#undef AG_FIELD_OFFSET
inline constexpr u16 row_offsets = 0;          // 200 words, y * 320
inline constexpr u16 edge_table = 400;         // 320 bytes
inline constexpr u16 message_text = 723;       // 34 bytes ending in '$'
inline constexpr u16 palette_spiral = 758;
inline constexpr u16 palette_noise = 1526;
inline constexpr u16 flip_picture_a = 2294;    // 125 x 100
inline constexpr u16 flip_picture_b = 14794;   // 125 x 100
inline constexpr u16 sprite_picture = 27294;   // 100 x 60
inline constexpr u16 palette_picture = 33294;
inline constexpr u16 globe_vertices = 34070;   // 74 records of 6 bytes
inline constexpr u16 globe_triangles = 34514;  // 144 records of 6 bytes
inline constexpr u16 sidebar_picture = 35378;  // 60 x 200
inline constexpr u16 saved_point_y = 47393;    // y of point 2 in draw_wire_triangle
inline constexpr u16 line_walk = 47395;        // |dx|, |dy|, inc1, inc2, e
inline constexpr u16 fill_scratch = 47409;     // inc1, dy, inc2, |dx|, x-major flag
inline constexpr u16 left_edges = 47419;       // 320 words
inline constexpr u16 right_edges = 48059;      // 320 words
inline constexpr u16 fill_steps = 48699;       // x step, minor x step, lo, hi
inline constexpr u16 row_offsets_copy = 48709; // 200 words, y * 320
inline constexpr u16 reserved_a = 49109;
inline constexpr u16 reserved_b = 49877;
inline constexpr u16 rotate_scratch = 50653;   // never written (stays 0)
inline constexpr u16 mesh_position = 50655;    // byte position in triangle_table
inline constexpr u16 sine_table = 50657;       // 320 signed words
inline constexpr u16 palette_terrain = 51297;
inline constexpr u16 palette_bolts = 52065;
inline constexpr u16 palette_globe = 52833;
inline constexpr u16 palette_flip = 53601;
inline constexpr u16 triangle_table = 54379;   // 392 records of 6 bytes
inline constexpr u16 vertex_table = 56731;     // 225 records of 6 bytes
inline constexpr u16 spare_words = 58083;      // 320, 0, 256, 0
inline constexpr u16 projection = 58093;       // x numerator, y numerator, divisor (32-bit)
inline constexpr u16 rotated_z = 58105;
inline constexpr u16 rotated_xy = 58107;       // six words
inline constexpr u16 image_end = 58123;        // stored image is [0, image_end)
}  // namespace at

inline constexpr std::size_t kStoredImageBytes = at::image_end;
inline constexpr std::size_t kPaletteBytes = 768;

class DataBlock;

// A typed view of one field: reads and writes go through the byte image,
// low byte first, so odd offsets and wrap past 65535 are handled uniformly.
template <typename T>
class FieldRef {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);

 public:
  FieldRef(std::array<u8, 65536>& bytes, u16 offset) : bytes_(bytes), offset_(offset) {}
  operator T() const { return load(); }
  FieldRef& operator=(T v) {
    store(v);
    return *this;
  }
  FieldRef& operator=(const FieldRef& other) { return *this = other.load(); }

 private:
  T load() const {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      v = static_cast<U>(v | static_cast<U>(static_cast<U>(bytes_[static_cast<u16>(offset_ + i)]) << (8 * i)));
    return static_cast<T>(v);
  }
  void store(T value) {
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
      bytes_[static_cast<u16>(offset_ + i)] = static_cast<u8>(v >> (8 * i));
  }
  std::array<u8, 65536>& bytes_;
  u16 offset_;
};

class DataBlock {
 public:
  // All zero; use stored() for the block as the program starts with it.
  DataBlock() = default;
  // The 58123-byte stored image followed by zeros.
  static DataBlock stored();

  u8& operator[](u16 offset) { return bytes_[offset]; }
  u8 operator[](u16 offset) const { return bytes_[offset]; }

  // Typed access at any offset (wrapping past 65535).
  FieldRef<u8> u8_at(u16 o) { return {bytes_, o}; }
  FieldRef<u16> u16_at(u16 o) { return {bytes_, o}; }
  FieldRef<i16> i16_at(u16 o) { return {bytes_, o}; }
  FieldRef<u32> u32_at(u16 o) { return {bytes_, o}; }
  u16 u16_at(u16 o) const { return static_cast<u16>(bytes_[o] | (bytes_[static_cast<u16>(o + 1)] << 8)); }
  i16 i16_at(u16 o) const { return static_cast<i16>(u16_at(o)); }
  u32 u32_at(u16 o) const {
    return static_cast<u32>(u16_at(o)) | (static_cast<u32>(u16_at(static_cast<u16>(o + 2))) << 16);
  }

  // Word k of a table of 16-bit entries starting at `base`.
  FieldRef<i16> word(u16 base, int k) { return i16_at(static_cast<u16>(base + 2 * k)); }
  i16 word(u16 base, int k) const { return i16_at(static_cast<u16>(base + 2 * k)); }

  // Bulk views of regions that never wrap (tables and pictures of the image).
  std::span<u8> region(u16 offset, std::size_t size) { return {bytes_.data() + offset, size}; }
  std::span<const u8> region(u16 offset, std::size_t size) const { return {bytes_.data() + offset, size}; }

  const std::array<u8, 65536>& bytes() const { return bytes_; }
  std::array<u8, 65536>& bytes() { return bytes_; }

#define AG_FIELD_ACCESSOR(name, type, offset)                   \
  FieldRef<type> name() { return {bytes_, offset}; }            \
  type name() const {                                           \
    if constexpr (sizeof(type) == 1) return static_cast<type>(bytes_[offset]); \
    else return static_cast<type>(u16_at(offset));              \
  }
  AG_DATA_FIELDS(AG_FIELD_ACCESSOR)
#undef AG_FIELD_ACCESSOR

 private:
  std::array<u8, 65536> bytes_{};
};

}  // namespace ag
