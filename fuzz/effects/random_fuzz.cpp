// sample_random over an arbitrary data block and state: the result must be
// the rotated sum of the eight neighbours read after the new state is
// stored, the call must change rng_state and nothing else, and two runs on
// copies must agree.
#include "effects/effects.h"
#include "fuzz_support.h"

using namespace ag;

namespace {

u16 expected(DataBlock& db) {
  const u16 s = db.rng_state();
  db.rng_state() = static_cast<u16>(s * 35077u + 1u);
  unsigned sum = 0;
  for (int d : {-1, -80, -79, -81, 1, 80, 79, 81}) sum += db[static_cast<u16>(s + d)];
  return static_cast<u16>((sum >> 3) | ((sum & 7u) << 13));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  auto a = fuzz::make_block(in);
  a->rng_state() = in.u16v();
  const int calls = 1 + in.u8v() % 32;

  auto b = fuzz::clone(*a);
  auto model = fuzz::clone(*a);
  const auto before = fuzz::clone(*a);
  for (int i = 0; i < calls; ++i) {
    const u16 ra = sample_random(*a);
    const u16 rb = sample_random(*b);
    FUZZ_CHECK(ra == rb);
    FUZZ_CHECK(ra == expected(*model));
    FUZZ_CHECK((ra & 0x1F00u) == 0);  // bits 8..12 of the result are always clear
  }
  FUZZ_CHECK(fuzz::same(*a, *b));
  FUZZ_CHECK(fuzz::same(*a, *model));
  fuzz::check_changes_within(before->bytes(), a->bytes(), {{at::rng_state, 2}}, "sample_random");
  return 0;
}
