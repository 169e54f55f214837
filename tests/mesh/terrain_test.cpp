#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "mesh/mesh.h"
#include "data/meshes.h"

namespace ag {
namespace {

constexpr int kCalls = 15;  // generator calls per scroll
constexpr int kNeighbours[8] = {-1, -80, -79, -81, 1, 80, 79, 81};

u16 z_offset(int vertex) { return static_cast<u16>(at::vertex_table + 6 * vertex + 4); }

// The generator states of one scroll's 15 calls, starting from `seed`.
std::array<u16, kCalls> states_from(u16 seed) {
  std::array<u16, kCalls> s{};
  for (int k = 0; k < kCalls; ++k) {
    s[k] = seed;
    seed = static_cast<u16>(u32{seed} * 35077u + 1u);
  }
  return s;
}

std::set<u16> neighbourhood(u16 s) {
  std::set<u16> out;
  for (int d : kNeighbours) out.insert(static_cast<u16>(s + d));
  return out;
}

bool in_vertex_table(u16 o) { return o >= at::vertex_table && o < at::vertex_table + 1350; }
bool in_rng_state(u16 o) { return o == at::rng_state || o == at::rng_state + 1; }

// True when no two of the calls sample a common byte.
bool disjoint(const std::array<u16, kCalls>& s) {
  std::set<u16> seen;
  for (u16 state : s)
    for (u16 o : neighbourhood(state))
      if (!seen.insert(o).second) return false;
  return true;
}

// The first seed for which `fits` holds.
template <typename Fits>
u16 find_seed(Fits fits) {
  for (int seed = 0; seed < 65536; ++seed)
    if (fits(states_from(static_cast<u16>(seed)))) return static_cast<u16>(seed);
  ADD_FAILURE() << "no seed fits";
  return 0;
}

TEST(ScrollTerrain, RowsMoveOnAndRowZeroTakesTheHighBytesOfKnownSums) {
  // Every call samples eight bytes outside the vertex table and rng_state,
  // no byte shared between calls; the test places the byte sums there.
  const u16 seed = find_seed([](const std::array<u16, kCalls>& s) {
    for (u16 state : s)
      for (u16 o : neighbourhood(state))
        if (in_vertex_table(o) || in_rng_state(o)) return false;
    return disjoint(s);
  });
  DataBlock db;
  const auto grid = meshes::terrain_vertices();
  for (int i = 0; i < 225; ++i) {
    db.i16_at(static_cast<u16>(at::vertex_table + 6 * i)) = grid[3 * i];
    db.i16_at(static_cast<u16>(at::vertex_table + 6 * i + 2)) = grid[3 * i + 1];
    db.i16_at(z_offset(i)) = static_cast<i16>(1 + (i * 37) % 200);
  }
  // Sum of call k (the call for vertex 14 - k) and the height it makes:
  // 32 x (sum mod 8).
  const int sums[kCalls] = {13, 8, 7, 1, 0, 2, 3, 4, 5, 6, 9, 10, 11, 12, 2039};
  const int heights[kCalls] = {160, 0, 224, 32, 0, 64, 96, 128, 160, 192, 32, 64, 96, 128, 224};
  const auto states = states_from(seed);
  for (int k = 0; k < kCalls; ++k) {
    // Spread over the eight bytes so that all of them count.
    int left = sums[k];
    for (int d : kNeighbours) {
      const int b = std::min(left, 255);
      db[static_cast<u16>(states[k] + d)] = static_cast<u8>(b);
      left -= b;
    }
    ASSERT_EQ(left, 0);
  }
  db.rng_state() = seed;

  scroll_terrain(db);

  for (int i = 0; i < 225; ++i) {
    EXPECT_EQ(db.i16_at(static_cast<u16>(at::vertex_table + 6 * i)), grid[3 * i]) << i;
    EXPECT_EQ(db.i16_at(static_cast<u16>(at::vertex_table + 6 * i + 2)), grid[3 * i + 1]) << i;
  }
  for (int i = 15; i < 225; ++i) EXPECT_EQ(db.i16_at(z_offset(i)), 1 + ((i - 15) * 37) % 200) << i;
  for (int k = 0; k < kCalls; ++k) EXPECT_EQ(db.i16_at(z_offset(14 - k)), heights[k]) << "vertex " << 14 - k;
  // Exactly 15 generator steps.
  u16 after = seed;
  for (int k = 0; k < kCalls; ++k) after = static_cast<u16>(u32{after} * 35077u + 1u);
  EXPECT_EQ(db.rng_state(), after);
}

TEST(ScrollTerrain, EachNewHeightIsInPlaceBeforeTheNextCall) {
  // A seed for which exactly one later call samples the height byte of a
  // vertex of row 0 that an earlier call of the same scroll has just written,
  // and otherwise samples nothing of rows 0 and 1 or of rng_state.
  struct Plan {
    int later = -1;   // call that samples a fresh height
    int vertex = -1;  // whose height
  };
  std::set<u16> rows01;
  for (int v = 0; v < 30; ++v) rows01.insert(z_offset(v));
  Plan plan;
  const u16 seed = find_seed([&](const std::array<u16, kCalls>& s) {
    if (!disjoint(s)) return false;
    Plan p;
    for (int k = 0; k < kCalls; ++k) {
      for (u16 o : neighbourhood(s[k])) {
        if (in_rng_state(o)) return false;
        if (!rows01.count(o)) continue;
        if (p.later != -1) return false;
        p.later = k;
        p.vertex = (o - at::vertex_table - 4) / 6;
      }
    }
    // Written by call 14 - vertex, which must come first.
    if (p.later == -1 || p.vertex >= 15 || 14 - p.vertex >= p.later) return false;
    // Each call needs one byte outside the vertex table for the test's sum.
    for (u16 state : s) {
      bool free = false;
      for (u16 o : neighbourhood(state)) free = free || !in_vertex_table(o);
      if (!free) return false;
    }
    plan = p;
    return true;
  });
  ASSERT_NE(plan.later, -1);
  const auto states = states_from(seed);
  auto free_byte = [&](int k) {
    for (int d : kNeighbours) {
      const auto o = static_cast<u16>(states[k] + d);
      if (!in_vertex_table(o)) return o;
    }
    return u16{0};
  };

  // Old heights of 1 in row 0, which the shift copies into row 1 before the
  // first call; everything else zero.
  DataBlock db;
  for (int v = 0; v < 15; ++v) db.i16_at(z_offset(v)) = 1;
  const int writer = 14 - plan.vertex;
  db[free_byte(writer)] = 5;      // sum 5: height 160
  db[free_byte(plan.later)] = 3;  // 3 + the fresh 160 = 163: height 96 (the old 1 would give 128)
  db.rng_state() = seed;

  scroll_terrain(db);

  EXPECT_EQ(db.i16_at(z_offset(plan.vertex)), 160);
  EXPECT_EQ(db.i16_at(z_offset(14 - plan.later)), 96);
  for (int v = 0; v < 15; ++v)
    if (v != plan.vertex && v != 14 - plan.later) {
      EXPECT_EQ(db.i16_at(z_offset(v)), 0) << v;
    }
  for (int v = 15; v < 30; ++v) EXPECT_EQ(db.i16_at(z_offset(v)), 1) << v;
  for (int v = 30; v < 225; ++v) EXPECT_EQ(db.i16_at(z_offset(v)), 0) << v;
}

}  // namespace
}  // namespace ag
