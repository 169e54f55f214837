// The terrain's height scroll: every grid row takes the heights of the row
// before it and row 0 gets fresh heights from the generator.
#include "effects/effects.h"
#include "mesh/mesh.h"

namespace ag {

namespace {

constexpr int kGrid = 15;
constexpr int kVertices = kGrid * kGrid;

u16 height_offset(int vertex) { return static_cast<u16>(at::vertex_table + 6 * vertex + 4); }

}  // namespace

void scroll_terrain(DataBlock& db) {
  // Downwards, so each height moves exactly once.
  for (int i = kVertices - 1; i >= kGrid; --i) db.i16_at(height_offset(i)) = db.i16_at(height_offset(i - kGrid));
  // Vertex 14 first, vertex 0 last; each new height is in the block before
  // the next call samples it.
  for (int i = kGrid - 1; i >= 0; --i) db.u16_at(height_offset(i)) = static_cast<u16>(sample_random(db) >> 8);
}

}  // namespace ag
