#pragma once
// The mesh renderer: rotation, projection, lines, wire triangles and the
// glass filler, plus the terrain's height scroll.
#include "data/data_block.h"
#include "display/page.h"

namespace ag {

struct Vertex {
  i16 x, y, z;
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

// Three plane rotations by angle_a (Y-Z), angle_b (X-Z), angle_c (X-Y).
Vertex rotate_vertex(const DataBlock& db, Vertex v);

// The same rotations with the sines and cosines of the three angles read
// once, for the many vertices of one call.
class Rotation {
 public:
  explicit Rotation(const DataBlock& db);
  Vertex apply(Vertex v) const;

  // The sines and cosines of the three angles, for loops that turn many
  // vertices side by side.
  struct Factors {
    i32 sa, ca, sb, cb, sc, cc;
  };
  Factors factors() const { return {sa_, ca_, sb_, cb_, sc_, cc_}; }

  // The three turns of apply() on one vertex held in 32-bit words, inline
  // so that a loop over many vertices goes wide. Each product of two 16-bit
  // values fits in 32 bits; the sums wrap at 32 bits, through unsigned
  // words, and each result is shifted back down by 8 and cut to 16 bits.
  static void turn(const Factors& f, i32& x, i32& y, i32& z) {
    const auto down = [](u32 sum) { return static_cast<i32>(static_cast<i16>(static_cast<i32>(sum) >> 8)); };
    const auto mul = [](i32 a, i32 b) { return static_cast<u32>(a * b); };
    i32 t = down(mul(f.ca, y) - mul(f.sa, z));
    z = down(mul(f.sa, y) + mul(f.ca, z));
    y = t;
    t = down(mul(f.cb, x) + mul(f.sb, z));
    z = down(mul(f.cb, z) - mul(f.sb, x));
    x = t;
    t = down(mul(f.cc, x) - mul(f.sc, y));
    y = down(mul(f.sc, x) + mul(f.cc, y));
    x = t;
  }

 private:
  i32 sa_, ca_, sb_, cb_, sc_, cc_;
};

// Line from (x1, y1) to (x2, y2) in the low byte of draw_colour; start drawn,
// end not.
void draw_line(DataBlock& db, Page& target);
// Lines 1-2, 1-3, 2-3 of the point registers.
void draw_wire_triangle(DataBlock& db, Page& target);
// Scanline fill blending draw_colour into the target; sorts the points by y.
void fill_glass_triangle(DataBlock& db, Page& target);

// The fill_mode that selects glass triangles.
inline constexpr u8 kGlassFillMode = 1;

// Draws the first triangle_count triangles of triangle_table; wire into
// `target`, or (fill_mode 1) glass into `target` plus wire into `work`.
void render_mesh(DataBlock& db, Page& target, Page& work);

// Rolls the terrain heights one grid row on; 15 new heights from sample_random.
void scroll_terrain(DataBlock& db);

}  // namespace ag
