/*
 * Tests shapes at a grid of sample points in the pixels near their box. Coverage stores the
 * samples, so later shapes can add or erase ink before they are averaged; Canvas counts them on
 * the spot and writes one palette index.
 */
#include "raster.h"

#include <algorithm>

namespace artgen {

Coverage::Coverage(int width, int height, int s)
    : w_(width), h_(height), s_(s), samples_(static_cast<std::size_t>(width) * height * s * s, 0) {}

void Coverage::mark(const Shape& shape, u8 value) {
  for_pixels(shape.box, w_, h_, [&](int x, int y) {
    // A pixel's samples lie together: at width 320 and s_ 8, pixel (2, 1) starts at 322 * 64 =
    // 20608.
    u8* cell = &samples_[(static_cast<std::size_t>(y) * w_ + x) * s_ * s_];
    for (int j = 0; j < s_; ++j)
      for (int i = 0; i < s_; ++i)
        if (shape.inside(x + (i + 0.5) / s_, y + (j + 0.5) / s_)) cell[j * s_ + i] = value;
  });
}

double Coverage::at(int x, int y) const {
  const u8* cell = &samples_[(static_cast<std::size_t>(y) * w_ + x) * s_ * s_];
  int n = 0;
  for (int k = 0; k < s_ * s_; ++k) n += cell[k];
  return static_cast<double>(n) / (s_ * s_);
}

Canvas::Canvas(int width, int height, u8 fill) : w_(width), h_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

void Canvas::paint(const Shape& shape, u8 value) {
  paint(shape, [value](double, double) { return value; });
}

void Canvas::paint(const Shape& shape, const Colour& colour) {
  constexpr int s = 4;
  for_pixels(shape.box, w_, h_, [&](int x, int y) {
    int n = 0;
    for (int j = 0; j < s; ++j)
      for (int i = 0; i < s; ++i) n += shape.inside(x + (i + 0.5) / s, y + (j + 0.5) / s);
    // The colour is taken at the pixel's centre, which may itself lie outside the shape.
    if (2 * n >= s * s) at(x, y) = colour(x + 0.5, y + 0.5);
  });
}

void Canvas::paint_outlined(const Shape& shape, u8 outline, double line, const Colour& colour) {
  // The grown shape must go first, or it would cover the shape's own colour.
  paint(grow(shape, line), outline);
  paint(shape, colour);
}

void Canvas::paint_outlined(const Shape& shape, u8 outline, double line, u8 value) {
  paint_outlined(shape, outline, line, [value](double, double) { return value; });
}

}  // namespace artgen
