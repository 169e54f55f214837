#pragma once
// The two stored meshes in the vertex (X, Y, Z) and triangle (three vertex
// indices) record formats.
#include <array>

#include "display/types.h"

namespace ag::meshes {

inline constexpr int kTerrainVertices = 225;   // 15 x 15 grid
inline constexpr int kTerrainTriangles = 392;  // two per grid cell
inline constexpr int kGlobeVertices = 74;
inline constexpr int kGlobeTriangles = 144;

// X, Y, Z per vertex.
std::array<i16, kTerrainVertices * 3> terrain_vertices();
std::array<u16, kTerrainTriangles * 3> terrain_triangles();
std::array<i16, kGlobeVertices * 3> globe_vertices();
std::array<u16, kGlobeTriangles * 3> globe_triangles();

}  // namespace ag::meshes
