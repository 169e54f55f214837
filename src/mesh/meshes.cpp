// PROVISIONAL: replaced by the terrain grid and the globe mesh.
#include "mesh/meshes.h"

namespace ag::meshes {
std::array<i16, kTerrainVertices * 3> terrain_vertices() { return {}; }
std::array<u16, kTerrainTriangles * 3> terrain_triangles() { return {}; }
std::array<i16, kGlobeVertices * 3> globe_vertices() { return {}; }
std::array<u16, kGlobeTriangles * 3> globe_triangles() { return {}; }
}  // namespace ag::meshes
