// Vertex rotation in 8-bit fixed point: the sines are 256 for 1, products are
// full 32-bit, and every result is shifted back down by 8 and cut to 16 bits.
#include "mesh/mesh.h"

namespace ag {

namespace {

// (a*p + b*q) >> 8 and (a*p - b*q) >> 8 as a 16-bit machine with 32-bit
// products computes them: the products and their sum wrap at 32 bits, the
// shift is arithmetic (rounding towards minus infinity), and the low 16 bits
// are kept. The sums are formed in 64 bits and wrapped explicitly, so there is
// no signed overflow even for extreme inputs.
i16 shift_down(std::int64_t sum) {
  const auto wrapped = static_cast<i32>(static_cast<u32>(static_cast<std::uint64_t>(sum)));
  return static_cast<i16>(wrapped >> 8);
}

i16 mul_add(i16 a, i16 p, i16 b, i16 q) {
  return shift_down(std::int64_t{a} * p + std::int64_t{b} * q);
}

i16 mul_sub(i16 a, i16 p, i16 b, i16 q) {
  return shift_down(std::int64_t{a} * p - std::int64_t{b} * q);
}

struct SinCos {
  i16 s, c;
};

// The angle is read modulo a full turn, so the cosine entry (index + 64) is
// always one of the table's 320 entries.
SinCos sin_cos(const DataBlock& db, u16 angle) {
  const int a = angle & 0xFF;
  return {db.word(at::sine_table, a), db.word(at::sine_table, a + 64)};
}

}  // namespace

Rotation::Rotation(const DataBlock& db) {
  const auto a = sin_cos(db, db.angle_a());
  const auto b = sin_cos(db, db.angle_b());
  const auto c = sin_cos(db, db.angle_c());
  sa_ = a.s, ca_ = a.c, sb_ = b.s, cb_ = b.c, sc_ = c.s, cc_ = c.c;
}

// The sums wrap at 32 bits as the 64-bit forms above make them (turn()).
Vertex Rotation::apply(Vertex v) const {
  i32 x = v.x, y = v.y, z = v.z;
  turn(factors(), x, y, z);
  return {static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(z)};
}

Vertex rotate_vertex(const DataBlock& db, Vertex v) {
  // Y-Z plane by angle_a.
  {
    const auto [s, c] = sin_cos(db, db.angle_a());
    const i16 y = mul_sub(c, v.y, s, v.z);
    const i16 z = mul_add(s, v.y, c, v.z);
    v.y = y;
    v.z = z;
  }
  // X-Z plane by angle_b.
  {
    const auto [s, c] = sin_cos(db, db.angle_b());
    const i16 x = mul_add(c, v.x, s, v.z);
    const i16 z = mul_sub(c, v.z, s, v.x);
    v.x = x;
    v.z = z;
  }
  // X-Y plane by angle_c.
  {
    const auto [s, c] = sin_cos(db, db.angle_c());
    const i16 x = mul_sub(c, v.x, s, v.y);
    const i16 y = mul_add(s, v.x, c, v.y);
    v.x = x;
    v.y = y;
  }
  return v;
}

}  // namespace ag
