// PROVISIONAL: replaced by the embedded, generated artwork.
#include "data/assets.h"

namespace ag::assets {
namespace {
template <std::size_t N>
std::span<const u8, N> zeros() {
  static const std::array<u8, N> bytes{};
  return std::span<const u8, N>(bytes);
}
}  // namespace
std::span<const u8, 12500> flip_picture_a() { return zeros<12500>(); }
std::span<const u8, 12500> flip_picture_b() { return zeros<12500>(); }
std::span<const u8, 6000> sprite_picture() { return zeros<6000>(); }
std::span<const u8, 12000> sidebar_picture() { return zeros<12000>(); }
std::span<const u8, 768> palette_picture() { return zeros<768>(); }
std::span<const u8, 64000> title_mask() { return zeros<64000>(); }
std::span<const u8, 23584> picture_store() { return zeros<23584>(); }
}  // namespace ag::assets
