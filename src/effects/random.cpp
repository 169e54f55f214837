// The shared pseudo-random source. The 16-bit state only picks a place in the
// data block; the number is made from the eight bytes around that place, so
// whatever the block holds at the moment of the call shapes the result.
#include "effects/effects.h"

namespace ag {

u16 sample_random(DataBlock& db) {
  using namespace random_detail;
  u8* block = db.bytes().data();
  const auto s = static_cast<u16>(block[at::rng_state] | (block[at::rng_state + 1] << 8));
  // The new state goes in before any byte is read: an old state close to the
  // state's own offset sums the freshly stored bytes.
  store_state(block, next_state(s));
  return sample_at(block, s);
}

}  // namespace ag
