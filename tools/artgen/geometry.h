#pragma once
// Shapes as signed distance functions (negative inside, roughly in pixels),
// with bounding boxes so that rasterising touches only the pixels near each
// shape. Only +, -, *, /, sqrt and floor are used anywhere, all of which
// IEEE arithmetic rounds the same way on every machine, so the generated
// artwork is the same bytes on every run and every host.
#include <functional>
#include <string_view>
#include <vector>

namespace artgen {

struct Vec {
  double x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Box grown(double g) const { return {x0 - g, y0 - g, x1 + g, y1 + g}; }
  bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
Box unite(Box a, Box b);

struct Shape {
  Box box;
  std::function<double(double, double)> sdf;
  bool inside(double x, double y) const { return box.contains(x, y) && sdf(x, y) <= 0; }
};

// Sine and cosine of an angle in turns (1 = full circle), by series, so the
// result does not depend on the host's maths library.
double sin_turns(double t);
double cos_turns(double t);

// Primitives.
Shape circle(Vec c, double r);
Shape ellipse(Vec c, double rx, double ry);
Shape capsule(Vec a, Vec b, double r);
Shape polygon(std::vector<Vec> points);
Shape rounded_box(Box b, double r);

// A segment drawn with an elliptical pen: semi-axes `wide` and `narrow`, the
// wide axis at `turns` of a full turn from the x axis.
struct Nib {
  double wide = 1, narrow = 1, turns = 0;
};
Shape nib_segment(Vec a, Vec b, const Nib& nib);

// Combinators.
Shape unite(std::vector<Shape> parts);
Shape subtract(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape grow(Shape s, double by);
Shape ring(Vec c, double rx, double ry, double width);  // elliptical band

// Paths: "M x y L x y Q cx cy x y C c1x c1y c2x c2y x y", absolute
// coordinates; each M starts a new polyline. Curves are flattened into a
// fixed number of pieces.
using Polyline = std::vector<Vec>;
std::vector<Polyline> parse_path(std::string_view text);

// Every segment of the polylines through `map`, drawn with a round pen of
// radius r, or with an elliptical nib.
Shape stroke(const std::vector<Polyline>& lines, double r);
Shape stroke(const std::vector<Polyline>& lines, const Nib& nib);
// The same as separate pieces, one per segment: much faster to rasterise
// than their union when there are many.
std::vector<Shape> stroke_parts(const std::vector<Polyline>& lines, const Nib& nib);

// Affine maps for placing paths.
std::vector<Polyline> transform(const std::vector<Polyline>& lines, const std::function<Vec(Vec)>& map);

}  // namespace artgen
