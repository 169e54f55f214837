#pragma once
// The looks: how the 320 x 400 scan-line image becomes a picture of the
// output size, for the window, the recorder, the terminal and screenshots.
//
// - sharp: nearest neighbour (PictureLayout).
// - smooth: each axis is first scaled up by nearest neighbour to the
//   smallest whole multiple of the image at least as large as the output,
//   then bilinear to the output size, so every source pixel is equally wide
//   and its edges are soft over less than one output pixel.
// - crt: a VGA monitor drawing the 400 lines of the 320 x 200 mode. Each
//   scan line is a bell-shaped beam whose width grows with its brightness
//   (dark lines thin, bright ones fill the gap), with a slight horizontal
//   softness and an aperture grille, all mixed in linear light. The scan
//   lines fade out below three output rows per line, and the grille below
//   three output columns per pixel, where they could no longer be drawn
//   without aliasing.
//
// Everything is integer arithmetic on tables built from integers, so a look
// gives the same pixels with every compiler and optimisation level.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "picture/layout.h"

namespace ag {

enum class Look { Sharp, Smooth, Crt };
inline constexpr std::array<Look, 3> kLooks{Look::Sharp, Look::Smooth, Look::Crt};

// Inline, so that the command line's parser needs nothing else of this.
constexpr std::string_view look_name(Look look) {
  switch (look) {
    case Look::Smooth: return "smooth";
    case Look::Crt: return "crt";
    case Look::Sharp: break;
  }
  return "sharp";
}
constexpr std::optional<Look> look_from_name(std::string_view name) {
  for (Look l : kLooks)
    if (look_name(l) == name) return l;
  return std::nullopt;
}
// The look after `look`, round the three.
constexpr Look next_look(Look look) { return kLooks[(static_cast<std::size_t>(look) + 1) % kLooks.size()]; }

// The first and last scan line in which `a` and `b` differ; {-1, -1} when
// they are the same.
std::pair<int, int> changed_lines(std::span<const u32, kScanlinePixels> a, std::span<const u32, kScanlinePixels> b);

// Draws scan-line images in one look at one output size. It keeps what it
// worked out for the lines of the last picture, so a picture in which only
// some lines changed costs only those lines and the rows showing them.
class LookRenderer {
 public:
  // `threads`: 0 picks by size (large outputs share the work among a few
  // threads), 1 draws on the caller's thread only.
  LookRenderer(Look look, int width, int height, PictureRect picture, unsigned threads = 0);
  // The largest 4:3 picture that fits, centred.
  LookRenderer(Look look, int width, int height, unsigned threads = 0)
      : LookRenderer(look, width, height, fit_four_by_three(width, height), threads) {}
  ~LookRenderer();
  LookRenderer(const LookRenderer&) = delete;
  LookRenderer& operator=(const LookRenderer&) = delete;

  Look look() const { return look_; }
  const PictureLayout& layout() const { return layout_; }
  int width() const { return layout_.width(); }
  int height() const { return layout_.height(); }

  // Takes the next picture, of which only scan lines [first_line,
  // last_line] may differ from the one before (the first picture: give all
  // lines). Returns the output rows [first, second) to draw again; of
  // those, only changed_rows() changed.
  std::pair<int, int> update(std::span<const u32, kScanlinePixels> in, int first_line = 0,
                             int last_line = kScanLines - 1);
  // The rows the last update changed, as ascending spans [first, second)
  // apart from each other; the rows between them show what they showed.
  // Lines given as changed that did not are left out.
  const std::vector<std::pair<int, int>>& changed_rows() const { return changed_rows_; }
  // Draws output rows [y0, y1) of the picture last given to update (which
  // must be `in`, unchanged since) into `out`, rows `stride` pixels apart;
  // black outside the picture.
  void draw_rows(std::span<const u32, kScanlinePixels> in, u32* out, std::ptrdiff_t stride, int y0, int y1);
  // update with every line, then all rows.
  void draw(std::span<const u32, kScanlinePixels> in, u32* out, std::ptrdiff_t stride) {
    update(in);
    draw_rows(in, out, stride, 0, height());
  }

  struct Smooth;
  struct Crt;
  struct Pool;

 private:
  Look look_;
  PictureLayout layout_;
  std::unique_ptr<Smooth> smooth_;
  std::unique_ptr<Crt> crt_;
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<ScanlineImage> last_;  // the picture last given to update
  std::vector<std::pair<int, int>> changed_rows_;
};

// The scan-line image in `look` filling a w x h picture (no bars), as a
// screenshot keeps it.
void draw_look(Look look, std::span<const u32, kScanlinePixels> scanlines, int w, int h, std::vector<u32>& out);

// The crt look's inner loops use the processor's vector instructions
// (AVX2) where it has them; false makes them use the plain loops, which
// give the same pixels. Returns whether vectors are now in use.
bool set_look_simd(bool on);

// The colour curve the crt look mixes light in: an 8-bit component to
// linear light (32768 = full), and back (linear 0..8192 to 8 bits).
u16 to_linear(u8 component);
u8 from_linear_q13(int linear);

}  // namespace ag
