// Speed of the mesh renderer: a whole Terrain frame's wire render, a whole
// Globe frame's glass render, and the two drawing primitives on their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "mesh/mesh.h"
#include "mesh/raster.h"
#include "data/meshes.h"

namespace {

using ag::at::globe_triangles;
using ag::at::globe_vertices;

// Terrain frames: 392 triangles, angle_a 200, angle_b stepping as in the scene.
void BM_RenderMeshTerrainWire(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  auto back = std::make_unique<ag::Page>();
  auto work = std::make_unique<ag::Page>();
  db->angle_a() = 200;
  db->draw_colour() = 254;
  // The scene turns the mesh a step every frame; so does the benchmark, so
  // that the lines differ from frame to frame as they do in the show.
  ag::u16 angle = 0;
  for (auto _ : state) {
    db->angle_b() = angle;
    angle = static_cast<ag::u16>((angle + 1) & 0xFF);
    ag::render_mesh(*db, *back, *work);
    benchmark::DoNotOptimize(back->data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * db->triangle_count());
}
BENCHMARK(BM_RenderMeshTerrainWire);

// The Globe scene: the globe over the first records, 144 triangles in glass
// mode, the three angles stepping together as the scene turns them.
void BM_RenderMeshGlobeGlass(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  auto back = std::make_unique<ag::Page>();
  auto work = std::make_unique<ag::Page>();
  auto v = db->region(globe_vertices, ag::meshes::kGlobeVertices * 6);
  std::copy(v.begin(), v.end(), db->region(ag::at::vertex_table, v.size()).begin());
  auto t = db->region(globe_triangles, ag::meshes::kGlobeTriangles * 6);
  std::copy(t.begin(), t.end(), db->region(ag::at::triangle_table, t.size()).begin());
  db->offset_x() = 1600;
  db->offset_y() = 1400;
  db->offset_z() = 4000;
  db->triangle_count() = 144;
  db->fill_mode() = 1;
  ag::u16 angle = 0;
  for (auto _ : state) {
    angle = static_cast<ag::u16>((angle + 1) % 255);
    db->angle_a() = angle;
    db->angle_b() = angle;
    db->angle_c() = angle;
    db->draw_colour() = 125;
    ag::render_mesh(*db, *back, *work);
    benchmark::DoNotOptimize(back->data());
    benchmark::DoNotOptimize(work->data());
    benchmark::ClobberMemory();
    // The scene clears both pages every frame; without it the blends would
    // saturate, which costs the same, but keep the frames alike.
    state.PauseTiming();
    back->clear_visible();
    work->clear_visible();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 144);
}
BENCHMARK(BM_RenderMeshGlobeGlass);

// One line of the given extent from (100, 100).
void BM_DrawLine(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>();
  auto page = std::make_unique<ag::Page>();
  const auto dx = static_cast<ag::i16>(state.range(0));
  const auto dy = static_cast<ag::i16>(state.range(1));
  db->draw_colour() = 254;
  for (auto _ : state) {
    db->x1() = 100;
    db->y1() = 100;
    db->x2() = static_cast<ag::i16>(100 + dx);
    db->y2() = static_cast<ag::i16>(100 + dy);
    ag::draw_line(*db, *page);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::max(std::abs(dx), std::abs(dy)));
}
BENCHMARK(BM_DrawLine)->Args({8, 3})->Args({100, 37})->Args({-37, -90});


// A mix of lines like the show's wire passes (about 13 pixels on average,
// every octant), through the line routine and through the step-by-step walk
// it must match; pixels/s and lines/s.
template <bool kStepwise>
void BM_LineMix(benchmark::State& state) {
  auto page = std::make_unique<ag::Page>();
  constexpr int kLines = 64;
  ag::raster::Point ends[kLines][2];
  std::uint64_t pixels = 0;
  unsigned seed = 12345;
  for (auto& e : ends) {
    seed = seed * 1103515245u + 12345u;
    const int len = 2 + static_cast<int>((seed >> 16) % 24);
    const int dx = static_cast<int>((seed >> 8) % (2 * len + 1)) - len;
    const int dy = static_cast<int>((seed >> 20) % (2 * len + 1)) - len;
    e[0] = {static_cast<ag::i16>(100 + (seed >> 4) % 100), static_cast<ag::i16>(60 + (seed >> 12) % 80)};
    e[1] = {static_cast<ag::i16>(e[0].x + dx), static_cast<ag::i16>(e[0].y + dy)};
    pixels += static_cast<std::uint64_t>(std::max(std::abs(dx), std::abs(dy)));
  }
  for (auto _ : state) {
    for (const auto& e : ends) {
      const auto w = kStepwise ? ag::raster::line_stepwise(*page, e[0], e[1], 254) : ag::raster::line(*page, e[0], e[1], 254);
      benchmark::DoNotOptimize(w);
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineMix<false>)->Name("BM_LineMix");
BENCHMARK(BM_LineMix<true>)->Name("BM_LineMixStepwise");

// A glass triangle about the size of a globe face's triangle, and a large one.
void BM_FillGlassTriangle(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>();
  auto page = std::make_unique<ag::Page>();
  const auto size = static_cast<ag::i16>(state.range(0));
  db->draw_colour() = 120;
  for (auto _ : state) {
    db->x1() = 100;
    db->y1() = 40;
    db->x2() = static_cast<ag::i16>(100 + size);
    db->y2() = static_cast<ag::i16>(40 + size / 3);
    db->x3() = static_cast<ag::i16>(100 + size / 4);
    db->y3() = static_cast<ag::i16>(40 + size);
    ag::fill_glass_triangle(*db, *page);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillGlassTriangle)->Arg(16)->Arg(120);


// Triangles of about the globe's size (some 30 rows, a few pixels a row) at
// every slope, through the filler and through its step-by-step walks;
// triangles/s and rows/s.
template <bool kStepwise>
void BM_GlassMix(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>();
  auto page = std::make_unique<ag::Page>();
  constexpr int kTriangles = 64;
  ag::raster::Point tris[kTriangles][3];
  std::uint64_t rows = 0;
  unsigned seed = 777;
  const auto next = [&seed](int span) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 12) % static_cast<unsigned>(span));
  };
  for (auto& t : tris) {
    const int x = 60 + next(100);
    const int y = 30 + next(100);
    t[0] = {static_cast<ag::i16>(x), static_cast<ag::i16>(y)};
    t[1] = {static_cast<ag::i16>(x + next(21) - 10), static_cast<ag::i16>(y + next(30))};
    t[2] = {static_cast<ag::i16>(x + next(21) - 10), static_cast<ag::i16>(y + 20 + next(25))};
    const int lo = std::min({t[0].y, t[1].y, t[2].y});
    const int hi = std::max({t[0].y, t[1].y, t[2].y});
    rows += static_cast<std::uint64_t>(hi - lo);
  }
  for (auto _ : state) {
    for (const auto& t : tris) {
      ag::raster::Point p[3] = {t[0], t[1], t[2]};
      if (kStepwise)
        ag::raster::glass_triangle_stepwise(db->bytes().data(), *page, p, 120);
      else
        ag::raster::glass_triangle(db->bytes().data(), *page, p, 120);
    }
    benchmark::ClobberMemory();
  }
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(kTriangles * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlassMix<false>)->Name("BM_GlassMix");
BENCHMARK(BM_GlassMix<true>)->Name("BM_GlassMixStepwise");

// One vertex through the three plane rotations.
void BM_RotateVertex(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  db->angle_a() = 200;
  db->angle_b() = 37;
  db->angle_c() = 5;
  ag::Vertex v{-750, -600, 113};
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(ag::rotate_vertex(*db, v));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RotateVertex);

// The renderer's rotation with the sines read once for the call, over the
// terrain's 225 vertices; vertices/s beside BM_RotateVertex.
void BM_RotationOfAMesh(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  db->angle_a() = 200;
  db->angle_b() = 37;
  db->angle_c() = 5;
  const ag::Rotation rot(*db);
  for (auto _ : state) {
    for (int i = 0; i < 225; ++i) {
      ag::Vertex v{db->word(ag::at::vertex_table, 3 * i), db->word(ag::at::vertex_table, 3 * i + 1),
                   db->word(ag::at::vertex_table, 3 * i + 2)};
      benchmark::DoNotOptimize(v);
      benchmark::DoNotOptimize(rot.apply(v));
    }
  }
  state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(225 * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RotationOfAMesh);

// A wire triangle about the size of a terrain face.
void BM_DrawWireTriangle(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>();
  auto page = std::make_unique<ag::Page>();
  db->draw_colour() = 254;
  for (auto _ : state) {
    db->x1() = 61;
    db->y1() = 52;
    db->x2() = 63;
    db->y2() = 55;
    db->x3() = 72;
    db->y3() = 50;
    ag::draw_wire_triangle(*db, *page);
    benchmark::DoNotOptimize(page->data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawWireTriangle);

// The Terrain scene's height roll, 15 new heights from the generator.
void BM_ScrollTerrain(benchmark::State& state) {
  auto db = std::make_unique<ag::DataBlock>(ag::DataBlock::stored());
  for (auto _ : state) {
    ag::scroll_terrain(*db);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScrollTerrain);

}  // namespace
