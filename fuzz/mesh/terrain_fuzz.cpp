// The height scroll over any block: heights move one grid row on, row 0
// takes multiples of 32 up to 224, and only the Z words and rng_state
// change. Two runs on copies agree.
#include "fuzz_support.h"
#include "mesh/mesh.h"

using namespace ag;

namespace {
u16 z_offset(int vertex) { return static_cast<u16>(at::vertex_table + 6 * vertex + 4); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  auto db = fuzz::make_block(in);
  db->rng_state() = in.u16v();
  const int calls = 1 + in.u8v() % 4;
  for (int call = 0; call < calls; ++call) {
    const auto before = fuzz::clone(*db);
    auto db2 = fuzz::clone(*db);
    scroll_terrain(*db);
    scroll_terrain(*db2);
    FUZZ_CHECK(fuzz::same(*db, *db2));
    for (int i = 15; i < 225; ++i) FUZZ_CHECK(db->i16_at(z_offset(i)) == before->i16_at(z_offset(i - 15)));
    for (int i = 0; i < 15; ++i) {
      const u16 z = db->u16_at(z_offset(i));
      FUZZ_CHECK(z % 32 == 0 && z <= 224);
    }
    // Z words only: every record's third word, plus the generator state.
    for (std::size_t o = 0; o < 65536; ++o) {
      if (before->bytes()[o] == db->bytes()[o]) continue;
      const auto off = static_cast<u16>(o);
      const bool z_word = off >= at::vertex_table && off < at::vertex_table + 225 * 6 &&
                          (off - at::vertex_table) % 6 >= 4;
      const bool state = off == at::rng_state || off == at::rng_state + 1;
      FUZZ_CHECK(z_word || state);
    }
  }
  return 0;
}
