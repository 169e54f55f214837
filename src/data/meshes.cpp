// The two stored meshes. The terrain is a regular grid whose heights are the
// only stored numbers; the globe's coordinates are stored as they are, but its
// triangles follow from numbering the subdivided tetrahedron's points.
#include "data/meshes.h"

namespace ag::meshes {

namespace {

constexpr int kGrid = 15;  // vertices per grid row and column

// Z of vertex 15 * r + c, row after row.
constexpr std::array<i16, kTerrainVertices> kTerrainHeights = {
    124, 88,  22,  127, 5,   22,  19,  75,  88,  98,  115, 44,  50,  113, 70,   //
    113, 26,  57,  99,  19,  83,  26,  38,  54,  49,  87,  85,  25,  107, 126,  //
    24,  86,  61,  49,  51,  105, 98,  74,  7,   58,  92,  40,  81,  126, 56,   //
    113, 12,  36,  106, 101, 90,  109, 57,  73,  125, 4,   38,  92,  44,  116,  //
    125, 60,  108, 12,  40,  37,  58,  114, 125, 122, 77,  77,  57,  116, 50,   //
    58,  103, 22,  24,  126, 73,  73,  117, 35,  49,  56,  30,  104, 85,  114,  //
    41,  11,  35,  15,  102, 72,  26,  66,  59,  34,  70,  26,  104, 81,  52,   //
    74,  41,  17,  111, 95,  32,  45,  89,  70,  78,  117, 63,  59,  102, 120,  //
    30,  65,  98,  57,  107, 83,  2,   57,  66,  51,  71,  14,  96,  22,  62,   //
    35,  83,  20,  110, 9,   96,  25,  100, 48,  82,  58,  8,   87,  96,  6,    //
    90,  95,  41,  12,  57,  70,  114, 89,  16,  43,  80,  43,  31,  67,  79,   //
    67,  101, 31,  20,  122, 7,   13,  24,  99,  62,  7,   120, 58,  65,  27,   //
    94,  101, 120, 7,   78,  33,  106, 33,  39,  11,  97,  112, 39,  88,  105,  //
    44,  95,  50,  99,  52,  22,  9,   116, 93,  18,  92,  17,  101, 10,  57,   //
    43,  83,  79,  41,  44,  101, 106, 17,  5,   83,  122, 92,  118, 86,  11,   //
};

// X, Y, Z of the globe's vertices: corners 0..3, then the inner points of the
// six edges (five each), then the inner points of the four faces (ten each).
constexpr std::array<i16, kGlobeVertices * 3> kGlobeCoordinates = {
    -9,   -950, 35,    //  0
    -29,  316,  -497,  //  1
    812,  316,  -321,  //  2
    -110, 316,  926,   //  3
    -248, -902, -141,  //  4
    -463, -764, -300,  //  5
    -633, -548, -425,  //  6
    -739, -278, -504,  //  7
    -773, 20,   -529,  //  8
    263,  -902, -82,   //  9
    508,  -764, -189,  // 10
    702,  -548, -273,  // 11
    823,  -278, -326,  // 12
    861,  20,   -343,  // 13
    -43,  -902, 331,   // 14
    -73,  -764, 597,   // 15
    -97,  -548, 806,   // 16
    -112, -278, 938,   // 17
    -117, 20,   979,   // 18
    -500, 441,  -648,  // 19
    -221, 521,  -730,  // 20
    78,   548,  -735,  // 21
    369,  521,  -662,  // 22
    622,  441,  -520,  // 23
    828,  441,  -47,   // 24
    759,  521,  235,   // 25
    614,  548,  497,   // 26
    405,  521,  713,   // 27
    155,  441,  861,   // 28
    -356, 441,  802,   // 29
    -566, 521,  602,   // 30
    -721, 548,  345,   // 31
    -803, 521,  56,    // 32
    -806, 441,  -233,  // 33
    27,   -891, -291,  // 34
    -193, -749, -518,  // 35
    294,  -749, -462,  // 36
    -371, -438, -725,  // 37
    82,   -496, -769,  // 38
    514,  -438, -625,  // 39
    -477, 32,   -790,  // 40
    -100, 39,   -909,  // 41
    291,  39,   -864,  // 42
    632,  32,   -664,  // 43
    255,  -891, 231,   // 44
    562,  -749, 153,   // 45
    270,  -749, 548,   // 46
    831,  -438, 103,   // 47
    642,  -496, 517,   // 48
    301,  -438, 819,   // 49
    940,  32,   43,    // 50
    854,  39,   429,   // 51
    619,  39,   747,   // 52
    275,  32,   941,   // 53
    -311, -891, 167,   // 54
    -397, -749, 472,   // 55
    -593, -749, 21,    // 56
    -488, -438, 729,   // 57
    -752, -496, 359,   // 58
    -843, -438, -87,   // 59
    -491, 32,   854,   // 60
    -782, 39,   587,   // 61
    -939, 39,   225,   // 62
    -936, 32,   -169,  // 63
    -596, 607,  -398,  // 64
    -581, 749,  -81,   // 65
    -289, 749,  -477,  // 66
    -414, 821,  290,   // 67
    -168, 929,  -81,   // 68
    115,  821,  -426,  // 69
    -110, 713,  655,   // 70
    152,  862,  401,   // 71
    387,  862,  83,    // 72
    553,  713,  -242,  // 73
};

// Each edge is cut into six; its five inner points are numbered from `first`
// in the direction from corner `from` to corner `to`.
struct Edge {
  int from, to, first;
};
constexpr std::array<Edge, 6> kEdges = {{
    {0, 1, 4}, {0, 2, 9}, {0, 3, 14}, {1, 2, 19}, {2, 3, 24}, {3, 1, 29},
}};

// Each face (a, b, c) is cut into 36 triangles; its ten inner points are
// numbered from `first`.
struct Face {
  int a, b, c, first;
};
constexpr std::array<Face, 4> kFaces = {{
    {0, 1, 2, 34}, {0, 2, 3, 44}, {0, 3, 1, 54}, {1, 3, 2, 64},
}};

constexpr int kCuts = 6;

// The t-th point (1..5) from corner `from` on the edge towards corner `to`.
constexpr int edge_point(int from, int to, int t) {
  for (const Edge& e : kEdges) {
    if (e.from == from && e.to == to) return e.first + t - 1;
    if (e.from == to && e.to == from) return e.first + kCuts - 1 - t;
  }
  return -1;  // not an edge of the tetrahedron; cannot happen for kFaces
}

// Point P(k, j) of a face: k sixths of the way from corner a, j of them
// across towards the edge a-c.
constexpr int face_point(const Face& f, int k, int j) {
  if (k == 0) return f.a;
  if (j == 0) return k == kCuts ? f.b : edge_point(f.a, f.b, k);
  if (j == k) return k == kCuts ? f.c : edge_point(f.a, f.c, k);
  if (k == kCuts) return edge_point(f.b, f.c, j);
  // Inner points in order of k, then j: rows k = 2..5 hold k - 1 points.
  int before = 0;
  for (int row = 2; row < k; ++row) before += row - 1;
  return f.first + before + (j - 1);
}

constexpr std::array<u16, kGlobeTriangles * 3> make_globe_triangles() {
  std::array<u16, kGlobeTriangles * 3> t{};
  std::size_t n = 0;
  auto add = [&](int p, int q, int r) {
    t[n++] = static_cast<u16>(p);
    t[n++] = static_cast<u16>(q);
    t[n++] = static_cast<u16>(r);
  };
  for (const Face& f : kFaces) {
    for (int k = 0; k < kCuts; ++k) {
      for (int j = 0; j <= k; ++j) {
        add(face_point(f, k, j), face_point(f, k + 1, j), face_point(f, k + 1, j + 1));
        if (j < k) add(face_point(f, k, j), face_point(f, k + 1, j + 1), face_point(f, k, j + 1));
      }
    }
  }
  return t;
}

constexpr std::array<u16, kGlobeTriangles * 3> kGlobeTriangleTable = make_globe_triangles();

}  // namespace

std::array<i16, kTerrainVertices * 3> terrain_vertices() {
  std::array<i16, kTerrainVertices * 3> v{};
  for (int i = 0; i < kTerrainVertices; ++i) {
    const int r = i / kGrid;
    const int c = i % kGrid;
    v[3 * i + 0] = static_cast<i16>(-750 + 150 * c);
    v[3 * i + 1] = static_cast<i16>(-750 + 150 * r);
    v[3 * i + 2] = kTerrainHeights[i];
  }
  return v;
}

std::array<u16, kTerrainTriangles * 3> terrain_triangles() {
  std::array<u16, kTerrainTriangles * 3> t{};
  std::size_t n = 0;
  for (int r = 0; r < kGrid - 1; ++r) {
    for (int c = 0; c < kGrid - 1; ++c) {
      const int v = kGrid * r + c;
      // Upper left, lower left, lower right; then upper left, lower right,
      // upper right.
      for (int idx : {v, v + kGrid, v + kGrid + 1, v, v + kGrid + 1, v + 1}) t[n++] = static_cast<u16>(idx);
    }
  }
  return t;
}

std::array<i16, kGlobeVertices * 3> globe_vertices() { return kGlobeCoordinates; }

std::array<u16, kGlobeTriangles * 3> globe_triangles() { return kGlobeTriangleTable; }

}  // namespace ag::meshes
