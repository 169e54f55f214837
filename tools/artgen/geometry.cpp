/*
 * Builds flat shapes as a bounding box paired with a function that gives a signed distance:
 * negative inside, zero on the edge, positive outside. Path text is parsed into polylines, which
 * can be mapped point by point and then thickened into strokes by a round or an elliptical pen.
 * Combining shapes takes the minimum or maximum of their distances, so the sign stays right while
 * the size may be only an estimate. Each shape's function holds its own copy of the points or
 * parts it needs.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace artgen {

namespace {

constexpr double kFar = 1e9;
constexpr double kPi = 3.14159265358979323846;
// Parts of a union are consulted this far outside their boxes, enough for
// any outline grown around them.
constexpr double kUnionMargin = 4.0;

double length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y); }

double segment_distance(Vec p, Vec a, Vec b) {
  const Vec ab = b - a, ap = p - a;
  const double len2 = ab.x * ab.x + ab.y * ab.y;
  // A segment of zero length takes t = 0 and so gives the distance to a point, which is how single
  // dots are drawn.
  double t = len2 > 0 ? (ap.x * ab.x + ap.y * ab.y) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return length(ap - ab * t);
}

Box box_of(const std::vector<Vec>& pts) {
  // Starts inside out, so the first point sets all four sides; an empty list leaves the box
  // inverted.
  Box b{kFar, kFar, -kFar, -kFar};
  for (Vec p : pts) b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
  return b;
}

}  // namespace

Box unite(Box a, Box b) { return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)}; }

double sin_turns(double t) {
  t -= std::floor(t + 0.5);  // -0.5 .. 0.5
  // Folds the angle into a quarter turn either side of zero, where the sine is the same: t = 0.4
  // becomes 0.1. The series below then sees at most pi/2 and converges well within its 12 terms.
  if (t > 0.25) t = 0.5 - t;
  if (t < -0.25) t = -0.5 - t;
  const double x = 2 * kPi * t, x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 12; ++n) {
    term *= -x2 / ((2.0 * n) * (2.0 * n + 1));
    sum += term;
  }
  return sum;
}

double cos_turns(double t) { return sin_turns(t + 0.25); }

Shape circle(Vec c, double r) {
  return {{c.x - r, c.y - r, c.x + r, c.y + r}, [c, r](double x, double y) { return length(Vec{x, y} - c) - r; }};
}

// The distance is an estimate, exact on the outline. With rx = 10 and ry = 5, the point (12, 0)
// from the centre gives k0 = 1.2 and k1 = 0.12, so 1.2 * 0.2 / 0.12 = 2.
Shape ellipse(Vec c, double rx, double ry) {
  return {{c.x - rx, c.y - ry, c.x + rx, c.y + ry}, [c, rx, ry](double x, double y) {
            const double px = x - c.x, py = y - c.y;
            const double k0 = std::sqrt((px / rx) * (px / rx) + (py / ry) * (py / ry));
            const double k1 = std::sqrt((px / (rx * rx)) * (px / (rx * rx)) + (py / (ry * ry)) * (py / (ry * ry)));
            // At the centre both k0 and k1 are zero, and the division below would give no number.
            if (k1 == 0) return -std::min(rx, ry);
            return k0 * (k0 - 1) / k1;
          }};
}

Shape capsule(Vec a, Vec b, double r) {
  return {box_of({a, b}).grown(r), [a, b, r](double x, double y) { return segment_distance({x, y}, a, b) - r; }};
}

Shape polygon(std::vector<Vec> pts) {
  const Box b = box_of(pts);
  return {b, [pts = std::move(pts)](double x, double y) {
            double d = kFar;
            bool in = false;
            const std::size_t n = pts.size();
            // j starts at the last point, so the closing edge is included and callers need not
            // repeat the first point.
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
              const Vec a = pts[j], c = pts[i];
              d = std::min(d, segment_distance({x, y}, a, c));
              // Even-odd test: each edge crossed to the right of the point flips `in`. Comparing
              // both ends with the same strict > counts a shared corner consistently and skips
              // level edges, which would divide by zero.
              if ((c.y > y) != (a.y > y) && x < (a.x - c.x) * (y - c.y) / (a.y - c.y) + c.x) in = !in;
            }
            return in ? -d : d;
          }};
}

Shape rounded_box(Box b, double r) {
  return {b, [b, r](double x, double y) {
            const double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
            // The half sizes shrink by r and the distance is reduced by r again at the end, so the
            // outline still touches the given box. r must not exceed half the shorter side.
            const double hx = (b.x1 - b.x0) / 2 - r, hy = (b.y1 - b.y0) / 2 - r;
            const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
            const double outside = length({std::max(qx, 0.0), std::max(qy, 0.0)});
            return outside + std::min(std::max(qx, qy), 0.0) - r;
          }};
}

Shape nib_segment(Vec a, Vec b, const Nib& nib) {
  const double c = cos_turns(nib.turns), s = sin_turns(nib.turns);
  // Into the pen's frame, where the pen is the unit circle.
  auto to_pen = [=](Vec p) { return Vec{(c * p.x + s * p.y) / nib.wide, (-s * p.x + c * p.y) / nib.narrow}; };
  // Half extents of the turned ellipse along x and y, so the box holds the pen at any angle.
  const double ex = std::sqrt(nib.wide * nib.wide * c * c + nib.narrow * nib.narrow * s * s);
  const double ey = std::sqrt(nib.wide * nib.wide * s * s + nib.narrow * nib.narrow * c * c);
  Box box = box_of({a, b});
  box = {box.x0 - ex, box.y0 - ey, box.x1 + ex, box.y1 + ey};
  const Vec pa = to_pen(a), pb = to_pen(b);
  const double scale = nib.narrow;
  // Distances in the pen's frame are scaled by the narrow half-width, so they never exceed the
  // real ones. For a 2.2 by 0.9 pen, a point 2.2 beyond the edge along the wide axis reads as 0.9.
  return {box, [=](double x, double y) { return (segment_distance(to_pen({x, y}), pa, pb) - 1) * scale; }};
}

Shape unite(std::vector<Shape> parts) {
  // No parts gives an inverted box and a distance that is far from everywhere.
  if (parts.empty()) return {{0, 0, -1, -1}, [](double, double) { return kFar; }};
  Box box = parts.front().box;
  for (const Shape& p : parts) box = unite(box, p.box);
  return {box, [parts = std::move(parts)](double x, double y) {
            double d = kFar;
            // Parts whose margin box misses the point are skipped, so far away the result is kFar
            // and not a true distance. Growing a union by more than kUnionMargin would therefore
            // lose outline.
            for (const Shape& p : parts)
              if (p.box.grown(kUnionMargin).contains(x, y)) d = std::min(d, p.sdf(x, y));
            return d;
          }};
}

Shape subtract(Shape a, Shape b) {
  const Box box = a.box;
  return {box, [a = std::move(a), b = std::move(b)](double x, double y) {
            const double da = a.sdf(x, y);
            // Beyond the margin the cut cannot change which side of the edge the point is on, so
            // its function is not called.
            if (!b.box.grown(kUnionMargin).contains(x, y)) return da;
            return std::max(da, -b.sdf(x, y));
          }};
}

// Shapes whose boxes do not meet yield an inverted box.
Shape intersect(Shape a, Shape b) {
  const Box box{std::max(a.box.x0, b.box.x0), std::max(a.box.y0, b.box.y0), std::min(a.box.x1, b.box.x1),
                std::min(a.box.y1, b.box.y1)};
  return {box, [a = std::move(a), b = std::move(b)](double x, double y) { return std::max(a.sdf(x, y), b.sdf(x, y)); }};
}

Shape grow(Shape s, double by) {
  const Box box = s.box.grown(by);
  return {box, [s = std::move(s), by](double x, double y) { return s.sdf(x, y) - by; }};
}

// The band is centred on the given radii: 22 with a width of 2.4 runs from 20.8 to 23.2. Half the
// width must stay below both radii.
Shape ring(Vec c, double rx, double ry, double width) {
  return subtract(ellipse(c, rx + width / 2, ry + width / 2), ellipse(c, rx - width / 2, ry - width / 2));
}

// Coordinates are absolute and each segment needs its own command letter. Numbers must be parted
// by a space or comma, because digits, dots and minus signs are read as one run.
std::vector<Polyline> parse_path(std::string_view text) {
  std::vector<Polyline> out;
  std::size_t i = 0;
  auto number = [&]() {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
    std::size_t j = i;
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.' || text[j] == '-')) ++j;
    if (j == i) throw std::runtime_error("path: number expected in '" + std::string(text) + "'");
    const double v = std::strtod(std::string(text.substr(i, j - i)).c_str(), nullptr);
    i = j;
    return v;
  };
  auto point = [&]() {
    const double x = number();
    const double y = number();
    return Vec{x, y};
  };
  constexpr int kPieces = 16;
  while (true) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const char cmd = text[i++];
    if (cmd == 'M') {
      out.push_back({point()});
    } else if (out.empty()) {
      throw std::runtime_error("path must start with M");
    } else if (cmd == 'L') {
      out.back().push_back(point());
    } else if (cmd == 'Q') {
      // p0 is a copy, so it stays valid when push_back moves the points. It is already in the
      // line, hence k starts at 1; k = 16 lands on p1.
      const Vec p0 = out.back().back(), c = point(), p1 = point();
      for (int k = 1; k <= kPieces; ++k) {
        const double t = static_cast<double>(k) / kPieces, u = 1 - t;
        out.back().push_back(p0 * (u * u) + c * (2 * u * t) + p1 * (t * t));
      }
    } else if (cmd == 'C') {
      const Vec p0 = out.back().back(), c1 = point(), c2 = point(), p1 = point();
      for (int k = 1; k <= kPieces; ++k) {
        const double t = static_cast<double>(k) / kPieces, u = 1 - t;
        out.back().push_back(p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p1 * (t * t * t));
      }
    } else {
      throw std::runtime_error(std::string("path: unknown command ") + cmd);
    }
  }
  return out;
}

Shape stroke(const std::vector<Polyline>& lines, double r) {
  std::vector<Shape> parts;
  for (const Polyline& l : lines) {
    // A lone M has no segment to draw, so it becomes a dot. Longer lines get round ends and joints
    // from overlapping capsules.
    if (l.size() == 1) parts.push_back(circle(l[0], r));
    for (std::size_t k = 1; k < l.size(); ++k) parts.push_back(capsule(l[k - 1], l[k], r));
  }
  return unite(std::move(parts));
}

// Returns the segments one by one, not as a union, for callers that handle a list of parts.
std::vector<Shape> stroke_parts(const std::vector<Polyline>& lines, const Nib& nib) {
  std::vector<Shape> parts;
  for (const Polyline& l : lines) {
    if (l.size() == 1) parts.push_back(nib_segment(l[0], l[0], nib));
    for (std::size_t k = 1; k < l.size(); ++k) parts.push_back(nib_segment(l[k - 1], l[k], nib));
  }
  return parts;
}

Shape stroke(const std::vector<Polyline>& lines, const Nib& nib) { return unite(stroke_parts(lines, nib)); }

// Only the points are mapped, so scaling lettering before it is stroked leaves the pen's width
// unchanged.
std::vector<Polyline> transform(const std::vector<Polyline>& lines, const std::function<Vec(Vec)>& map) {
  std::vector<Polyline> out;
  for (const Polyline& l : lines) {
    Polyline m;
    for (Vec p : l) m.push_back(map(p));
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace artgen
