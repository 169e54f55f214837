/*
 * Checks the terrain and globe tables, flat arrays holding three numbers per vertex or triangle.
 * Selected rows are compared with literals, then whole tables are walked for rules that hold at
 * every index. The record helper cuts one row out of a table, and the closed-surface test rebuilds
 * the globe's edge list from such rows.
 */
#include "data/meshes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace ag {
namespace {

using meshes::kGlobeTriangles;
using meshes::kGlobeVertices;
using meshes::kTerrainTriangles;
using meshes::kTerrainVertices;

// The row starts at 3 * i, so row 16 is elements 48 to 50. Nothing checks i, which must stay below
// N / 3.
template <typename T, std::size_t N>
std::array<int, 3> record(const std::array<T, N>& table, int i) {
  return {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
}

TEST(TerrainMesh, GridVerticesWithStoredHeights) {
  const auto v = meshes::terrain_vertices();
  const struct {
    int index;
    std::array<int, 3> xyz;
  } cases[] = {
      {0, {-750, -750, 124}}, {1, {-600, -750, 88}},  {14, {1350, -750, 70}},
      {15, {-750, -600, 113}}, {16, {-600, -600, 26}}, {224, {1350, 1350, 11}},
  };
  for (const auto& c : cases) EXPECT_EQ(record(v, c.index), c.xyz) << c.index;
  for (int i = 0; i < kTerrainVertices; ++i) {
    // Vertices run along x first, 15 to a row: index 16 is column 1 of row 1, so x and y are both
    // -600.
    EXPECT_EQ(v[3 * i], -750 + 150 * (i % 15)) << i;
    EXPECT_EQ(v[3 * i + 1], -750 + 150 * (i / 15)) << i;
    EXPECT_GE(v[3 * i + 2], 2) << i;
    EXPECT_LE(v[3 * i + 2], 127) << i;
  }
}

// Fifteen vertices per row make 14 cells, so triangles 0 to 27 fill the first row and triangle 28
// starts from vertex 15, not 14.
TEST(TerrainMesh, TwoTrianglesPerCellRowByRow) {
  const auto t = meshes::terrain_triangles();
  const struct {
    int index;
    std::array<int, 3> vertices;
  } cases[] = {
      {0, {0, 15, 16}}, {1, {0, 16, 1}}, {2, {1, 16, 17}}, {27, {13, 29, 14}},
      {28, {15, 30, 31}}, {390, {208, 223, 224}}, {391, {208, 224, 209}},
  };
  for (const auto& c : cases) EXPECT_EQ(record(t, c.index), c.vertices) << c.index;
  for (u16 index : t) EXPECT_LT(index, kTerrainVertices);
}

TEST(GlobeMesh, TrianglesFollowTheFaceNumbering) {
  const auto t = meshes::globe_triangles();
  const struct {
    int index;
    std::array<int, 3> vertices;
  } cases[] = {
      {0, {0, 4, 9}}, {1, {4, 5, 34}}, {36, {0, 9, 14}}, {72, {0, 14, 4}}, {108, {1, 33, 19}}, {143, {23, 24, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(record(t, c.index), c.vertices) << c.index;
  for (u16 index : t) EXPECT_LT(index, kGlobeVertices);
}

TEST(GlobeMesh, ClosedSurfaceWithCornersInThreeTrianglesAndOthersInSix) {
  const auto t = meshes::globe_triangles();
  std::array<int, kGlobeVertices> uses{};
  std::map<std::pair<int, int>, int> edges;
  for (int i = 0; i < kGlobeTriangles; ++i) {
    const auto r = record(t, i);
    EXPECT_TRUE(r[0] != r[1] && r[1] != r[2] && r[0] != r[2]) << i;
    for (int k = 0; k < 3; ++k) {
      ++uses[r[k]];
      const int a = r[k];
      const int b = r[(k + 1) % 3];
      // Sorting the two ends gives an edge the same key whichever way a triangle runs along it, so
      // both neighbours add to one count.
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  }
  for (int v = 0; v < kGlobeVertices; ++v) EXPECT_EQ(uses[v], v < 4 ? 3 : 6) << v;
  for (const auto& [edge, count] : edges) EXPECT_EQ(count, 2) << edge.first << "-" << edge.second;
  // A closed triangulated sphere: V - E + F = 2.
  EXPECT_EQ(kGlobeVertices - static_cast<int>(edges.size()) + kGlobeTriangles, 2);
}

TEST(GlobeMesh, StoredPointsLieNearTheSphereExceptCornerOne) {
  const auto v = meshes::globe_vertices();
  EXPECT_EQ(record(v, 0), (std::array<int, 3>{-9, -950, 35}));
  EXPECT_EQ(record(v, 1), (std::array<int, 3>{-29, 316, -497}));
  EXPECT_EQ(record(v, 37), (std::array<int, 3>{-371, -438, -725}));
  EXPECT_EQ(record(v, 73), (std::array<int, 3>{553, 713, -242}));
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(v[3 * c + 1], 316) << c;
  for (int i = 0; i < kGlobeVertices; ++i) {
    const double d = std::hypot(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    // Corner 1 is stored well inside the sphere: (-29, 316, -497) has length about 589.7, which
    // would fail the lower bound used for the other points.
    if (i == 1) {
      EXPECT_NEAR(d, 590, 1);
    } else {
      EXPECT_GE(d, 911.5) << i;
      EXPECT_LE(d, 986.5) << i;
    }
  }
}

}  // namespace
}  // namespace ag
