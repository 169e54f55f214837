#pragma once
// Pictures for the recorder: the 320 x 400 scan-line image scaled by nearest
// neighbour into the output size, and the palette image a GIF frame needs.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "display/display.h"

namespace ag {

inline constexpr std::size_t kScanlinePixels = static_cast<std::size_t>(kWidth) * kScanLines;
using ScanlineImage = std::array<u32, kScanlinePixels>;

// Where the 4:3 picture lies in a width x height output: the largest 4:3
// rectangle that fits, centred; the rest is black. Output pixel (x, y) of
// the rectangle shows scan-line pixel ((x - left) * 320 / w, (y - top) * 400 / h).
class OutputGeometry {
 public:
  OutputGeometry(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int left() const { return left_; }
  int top() const { return top_; }
  int picture_width() const { return pic_w_; }
  int picture_height() const { return pic_h_; }

  // The scan line shown on output row y, or -1 on a bar.
  int line_of(int y) const { return lines_[static_cast<std::size_t>(y)]; }
  // The source column shown on output column x, or -1 on a bar.
  int column_of(int x) const { return columns_[static_cast<std::size_t>(x)]; }

  // Scales a 320 x 400 image of pixels into `out` (rows `stride` pixels
  // apart), with `bar` outside the picture.
  template <typename Pixel>
  void scale(std::span<const Pixel, kScanlinePixels> in, Pixel* out, std::ptrdiff_t stride, Pixel bar) const;

 private:
  int width_, height_;
  int left_ = 0, top_ = 0, pic_w_ = 0, pic_h_ = 0;
  std::vector<int> lines_;
  std::vector<int> columns_;
};

template <typename Pixel>
void OutputGeometry::scale(std::span<const Pixel, kScanlinePixels> in, Pixel* out, std::ptrdiff_t stride,
                           Pixel bar) const {
  const Pixel* previous = nullptr;
  int previous_line = -2;
  for (int y = 0; y < height_; ++y) {
    Pixel* row = out + y * stride;
    const int line = lines_[static_cast<std::size_t>(y)];
    if (line == previous_line && previous) {
      // Consecutive output rows of one scan line: copy the row just made.
      std::copy_n(previous, width_, row);
    } else if (line < 0) {
      std::fill_n(row, width_, bar);
    } else {
      const Pixel* src = in.data() + static_cast<std::size_t>(line) * kWidth;
      for (int x = 0; x < width_; ++x) {
        const int c = columns_[static_cast<std::size_t>(x)];
        row[x] = c < 0 ? bar : src[c];
      }
    }
    previous = row;
    previous_line = line;
  }
}

// The scaled picture as BT.709 limited-range YUV 4:2:0, made straight from
// the scan-line image: each distinct source pixel is converted once, output
// rows of one scan line are copies, and each chroma sample is the mean of
// the four output pixels it covers. Width and height must be even.
class YuvConverter {
 public:
  explicit YuvConverter(const OutputGeometry& g);
  void convert(const ScanlineImage& lines, u8* y, int y_stride, u8* cb, int cb_stride, u8* cr, int cr_stride);

 private:
  static constexpr int kBlack = static_cast<int>(kScanlinePixels);  // a source pixel that is black
  int width_, height_;
  std::vector<int> rows_;     // per output row: first source pixel of its line, or -1 on a bar
  std::vector<int> columns_;  // per output column: source column, or -1 on a bar
  std::vector<u8> luma_;      // per source pixel, and kBlack
  std::vector<int> cb_, cr_;  // per source pixel, and kBlack, times 65536
};

// An exact palette picture of a scan-line image for formats limited to 256
// colours. The display's own entries keep their places, so frames of an
// unchanged palette share one colour table, and each colour takes the first
// entry that holds it. A colour of the image that no entry holds (the black
// below the last pixel row when no entry is black) takes an entry the image
// does not use. Only an image that already uses all 256 entries cannot be
// exact: such a colour goes to the nearest one. With `need_black` (for black
// bars around the picture) black gets an entry the same way.
struct PaletteImage {
  std::array<u32, 256> colours{};             // 0xRRGGBB
  std::array<u8, kScanlinePixels> indices{};  // 320 x 400
  u8 black = 0;                               // the entry for black, with need_black
};
void palette_image(const Display& d, const ScanlineImage& scanlines, bool need_black, PaletteImage& out);

}  // namespace ag
