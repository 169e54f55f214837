#pragma once
// Fixed-width integer names used throughout the show. All of the show's
// arithmetic is on 8-, 16- and 32-bit quantities that wrap.
#include <cstdint>

namespace ag {
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
}  // namespace ag
