#pragma once
// Pictures for the recorder: the 320 x 400 scan-line image scaled into the
// output size (laid out by PictureLayout: the largest 4:3 picture, centred)
// as YUV for video, and the palette image a GIF frame needs.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "display/display.h"
#include "picture/layout.h"
#include "picture/look.h"

namespace ag {

// The scaled picture as BT.709 limited-range YUV 4:2:0, made straight from
// the scan-line image: each distinct source pixel is converted once, output
// rows of one scan line are copies, and each chroma sample is the mean of
// the four output pixels it covers. Width and height must be even. In a
// look other than sharp the picture is drawn in that look first (only the
// rows whose scan lines changed since the last picture) and converted from
// there.
class YuvConverter {
 public:
  explicit YuvConverter(const PictureLayout& g, Look look = Look::Sharp);
  ~YuvConverter();
  void convert(const ScanlineImage& lines, u8* y, int y_stride, u8* cb, int cb_stride, u8* cr, int cr_stride);

 private:
  void convert_look(const ScanlineImage& lines, u8* y, int y_stride, u8* cb, int cb_stride, u8* cr, int cr_stride);

  static constexpr int kBlack = static_cast<int>(kScanlinePixels);  // a source pixel that is black
  int width_, height_;
  std::vector<int> rows_;     // per output row: first source pixel of its line, or -1 on a bar
  std::vector<int> columns_;  // per output column: source column, or -1 on a bar
  std::vector<u8> luma_;      // per source pixel, and kBlack
  std::vector<int> cb_, cr_;  // per source pixel, and kBlack, times 65536
  // Looks other than sharp: the look, the picture it last drew and the
  // output in 0xRRGGBB.
  std::unique_ptr<LookRenderer> look_;
  std::vector<u32> rgb_;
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
