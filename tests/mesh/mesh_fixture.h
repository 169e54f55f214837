#pragma once
// Shared set-up for the mesh renderer tests: a data block with the show's
// sine table in place, and helpers to read pages as pixel sets.
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "data/assets.h"
#include "data/data_block.h"
#include "display/page.h"

namespace ag::mesh_test {

// The show's sine table, at its place in the block.
inline void put_sine_table(DataBlock& db) {
  const auto sines = assets::sine_table();
  for (int i = 0; i < 320; ++i) db.word(at::sine_table, i) = sines[i];
}

// A zeroed block with only the sine table in place.
inline std::unique_ptr<DataBlock> block_with_sines() {
  auto db = std::make_unique<DataBlock>();
  put_sine_table(*db);
  return db;
}

// The block as the program starts with it.
inline std::unique_ptr<DataBlock> stored_block() { return std::make_unique<DataBlock>(DataBlock::stored()); }

using Pixel = std::pair<int, int>;  // (x, y) of an on-screen pixel

inline u16 offset_of(int x, int y) { return static_cast<u16>(y * 320 + x); }

// Every offset of the page whose byte is not 0.
inline std::set<u16> nonzero_offsets(const Page& page) {
  std::set<u16> out;
  for (int o = 0; o < 65536; ++o)
    if (page[static_cast<u16>(o)] != 0) out.insert(static_cast<u16>(o));
  return out;
}

inline std::set<u16> offsets_of(const std::vector<Pixel>& pixels) {
  std::set<u16> out;
  for (const auto& [x, y] : pixels) out.insert(offset_of(x, y));
  return out;
}

inline void set_points(DataBlock& db, int x1, int y1, int x2, int y2, int x3 = 0, int y3 = 0) {
  db.x1() = static_cast<i16>(x1);
  db.y1() = static_cast<i16>(y1);
  db.x2() = static_cast<i16>(x2);
  db.y2() = static_cast<i16>(y2);
  db.x3() = static_cast<i16>(x3);
  db.y3() = static_cast<i16>(y3);
}

}  // namespace ag::mesh_test
