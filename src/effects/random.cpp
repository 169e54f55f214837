// The shared pseudo-random source. The 16-bit state only picks a place in the
// data block; the number is made from the eight bytes around that place, so
// whatever the block holds at the moment of the call shapes the result.
#include "effects/effects.h"

namespace ag {

namespace {

constexpr u16 kMultiplier = 35077;  // 1 more than a multiple of 4: full period
constexpr int kRow = 80;            // neighbours as if the block were rows of 80 bytes

}  // namespace

u16 sample_random(DataBlock& db) {
  u8* block = db.bytes().data();
  const auto s = static_cast<u16>(block[at::rng_state] | (block[at::rng_state + 1] << 8));
  // The new state goes in before any byte is read: an old state close to the
  // state's own offset sums the freshly stored bytes.
  // Product in 32 bits: two u16 values promote to int, which could overflow.
  const auto next = static_cast<u16>(u32{s} * kMultiplier + 1u);
  block[at::rng_state] = static_cast<u8>(next);
  block[at::rng_state + 1] = static_cast<u8>(next >> 8);

  unsigned sum = 0;
  if (s > kRow && s < 65535 - kRow) {
    // All eight neighbours inside the block: no offset wraps.
    const u8* c = block + s;
    sum = c[-1] + c[-kRow] + c[-kRow + 1] + c[-kRow - 1] + c[1] + c[kRow] + c[kRow - 1] + c[kRow + 1];
  } else {
    constexpr int kNeighbours[8] = {-1, -kRow, -kRow + 1, -kRow - 1, 1, kRow, kRow - 1, kRow + 1};
    for (int d : kNeighbours) sum += block[static_cast<u16>(s + d)];
  }

  // Rotate right by 3 within 16 bits; sum < 2048, so bits 8..12 stay clear.
  return static_cast<u16>((sum >> 3) | ((sum & 7u) << 13));
}

}  // namespace ag
