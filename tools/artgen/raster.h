#pragma once
// Rasterising shapes: a supersampled ink mask for anti-aliased line art, and
// an indexed canvas for flat-coloured cartoon art.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry.h"

namespace artgen {

using u8 = std::uint8_t;

// Ink coverage, `s` x `s` samples per pixel.
class Coverage {
 public:
  Coverage(int width, int height, int s = 8);
  void add(const Shape& shape) { mark(shape, 1); }
  void add(const std::vector<Shape>& parts) {
    for (const Shape& s : parts) mark(s, 1);
  }
  void clear() { std::fill(samples_.begin(), samples_.end(), u8{0}); }
  void erase(const Shape& shape) { mark(shape, 0); }
  // Fraction of the pixel's samples that are ink, 0..1.
  double at(int x, int y) const;
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  void mark(const Shape& shape, u8 value);
  int w_, h_, s_;
  std::vector<u8> samples_;
};

// Palette indices, one per pixel. A pixel takes a shape's colour when at
// least half of its 4 x 4 samples lie inside the shape.
class Canvas {
 public:
  using Colour = std::function<u8(double x, double y)>;
  Canvas(int width, int height, u8 fill);
  void paint(const Shape& shape, u8 value);
  void paint(const Shape& shape, const Colour& colour);
  // The shape grown by `line` in `outline`, then the shape itself.
  void paint_outlined(const Shape& shape, u8 outline, double line, const Colour& colour);
  void paint_outlined(const Shape& shape, u8 outline, double line, u8 value);
  u8& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * w_ + x]; }
  u8 at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * w_ + x]; }
  const std::vector<u8>& pixels() const { return pixels_; }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  std::vector<u8> pixels_;
};

// Visits the pixels of the canvas area that `box` touches.
template <typename F>
void for_pixels(const Box& box, int w, int h, F f) {
  const int x0 = std::max(0, static_cast<int>(box.x0) - 1), x1 = std::min(w - 1, static_cast<int>(box.x1) + 1);
  const int y0 = std::max(0, static_cast<int>(box.y0) - 1), y1 = std::min(h - 1, static_cast<int>(box.y1) + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) f(x, y);
}

}  // namespace artgen
