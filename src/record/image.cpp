/*
 * Turns scan-line images into YUV 4:2:0 planes for video and into pictures of at most 256 colours.
 * The converter maps output rows and columns to source lines and columns once, when built; each
 * conversion then finds the rows to make and either looks their samples up in per-pixel colour
 * tables or draws a look into an RGB buffer and converts that. A copy of the last image stays
 * between calls, so a caller that says its planes hold the last picture must pass planes with
 * exactly that content. The palette function keeps no state between calls.
 */
#include "record/image.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ag {

namespace {

// BT.709 with 8-bit limited range: Y in 16..235, Cb and Cr in 16..240.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1.0 - kKr - kKb;
// Sixteen fractional bits, rounded half away from zero because the cast alone would cut towards
// zero: 0.2126 * 219 / 255 is 11965.95 / 65536 and becomes 11966.
constexpr int fixed(double v) { return static_cast<int>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
constexpr int kYr = fixed(kKr * 219 / 255), kYg = fixed(kKg * 219 / 255), kYb = fixed(kKb * 219 / 255);
// The rounded Cb factors sum to -1 and the Cr factors to 0, so a grey pixel still rounds to
// exactly 128 in both.
constexpr int kCbR = fixed(-kKr / (2 * (1 - kKb)) * 224 / 255), kCbG = fixed(-kKg / (2 * (1 - kKb)) * 224 / 255),
              kCbB = fixed(0.5 * 224 / 255);
constexpr int kCrR = fixed(0.5 * 224 / 255), kCrG = fixed(-kKg / (2 * (1 - kKr)) * 224 / 255),
              kCrB = fixed(-kKb / (2 * (1 - kKr)) * 224 / 255);

// Squared distance over the three colour bytes, at most 3 * 255 * 255 = 195075. The bytes become
// int before the subtraction, since an unsigned difference would wrap.
int distance2(u32 a, u32 b) {
  auto d = [&](int shift) {
    int v = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    return v * v;
  };
  return d(16) + d(8) + d(0);
}

}  // namespace

// The tables have one line more than the source, and bars use that line and the column at kWidth.
// They start as black (luma 16, chroma 128) and convert() writes only real lines and columns, so
// these spare entries stay black. This needs kStride to be greater than kWidth.
YuvConverter::YuvConverter(const PictureLayout& g, Look look)
    : width_(g.width()), height_(g.height()), rows_(static_cast<std::size_t>(g.height())),
      columns_(static_cast<std::size_t>(g.width())), luma_(static_cast<std::size_t>(kStride * (kScanLines + 1)), 16),
      cb_(luma_.size(), 128 << 16), cr_(luma_.size(), 128 << 16) {
  if (look != Look::Sharp) {
    // The recorder codes several segments at once: one thread each.
    look_ = std::make_unique<LookRenderer>(look, width_, height_, g.picture(), 1);
    rgb_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u);
  }
  // Rows are stored as table offsets, already multiplied by kStride; dividing by kStride gives the
  // line back, with kScanLines standing for a bar.
  for (int y = 0; y < height_; ++y) {
    const int line = g.line_of(y);
    rows_[static_cast<std::size_t>(y)] = (line < 0 ? kScanLines : line) * kStride;
  }
  for (int x = 0; x < width_; ++x) {
    const int column = g.column_of(x);
    columns_[static_cast<std::size_t>(x)] = column < 0 ? kWidth : column;
  }
}

YuvConverter::~YuvConverter() = default;

// Returns the output rows to make as a half-open range and, without a look, leaves in lines_ the
// inclusive range of source lines whose table entries must be redone. With a look it also brings
// rgb_ up to date.
std::pair<int, int> YuvConverter::rows_to_make(const ScanlineImage& lines, bool planes_hold_last) {
  std::pair<int, int> rows{0, height_};
  if (look_) {
    // The look knows which rows its picture of the changed lines touches,
    // and which of those really changed; the others keep what was drawn.
    if (!last_) {
      look_->update(lines);
      look_->draw_rows(lines, rgb_.data(), width_, 0, height_);
    } else {
      const auto [first, last] = changed_lines(lines, *last_);
      rows = look_->update(lines, first, last);
      for (const auto& [from, to] : look_->changed_rows()) look_->draw_rows(lines, rgb_.data(), width_, from, to);
    }
  } else if (last_ && planes_hold_last) {
    const auto [first, last] = changed_lines(lines, *last_);
    lines_ = {first, last};
    // An empty range to begin with: it stays empty when no line changed (first is negative) or no
    // output row shows a changed line.
    rows = {height_, height_};
    for (int y = 0; y < height_ && first >= 0; ++y) {
      const int line = rows_[static_cast<std::size_t>(y)] / kStride;
      // The start sticks at the first match while the end follows the latest: matches at rows 10
      // and 11 give {10, 11}, then {10, 12}.
      if (line >= first && line <= last) rows = {std::min(rows.first, y), y + 1};
    }
  }
  // With a look, rgb_ still holds the whole picture, so only the changed rows were drawn above
  // although all of them are converted.
  if (!planes_hold_last) {  // the planes are new: all of them
    rows = {0, height_};
    lines_ = {0, kScanLines - 1};
  }
  // Kept only after the comparisons above; stored earlier, the image would be compared with itself
  // and never seem changed.
  if (!last_) last_ = std::make_unique<ScanlineImage>();
  *last_ = lines;
  return rows;
}

// Reads only rgb_, which rows_to_make() must have brought up to date first.
void YuvConverter::convert_look(const ScanlineImage&, std::pair<int, int> rows, u8* y_plane, int y_stride,
                                u8* cb_plane, int cb_stride, u8* cr_plane, int cr_stride) {
  auto rgb = [](u32 p, int& r, int& g, int& b) {
    r = static_cast<int>((p >> 16) & 255);
    g = static_cast<int>((p >> 8) & 255);
    b = static_cast<int>(p & 255);
  };
  const std::size_t w = static_cast<std::size_t>(width_);
  for (int y = rows.first; y < rows.second; ++y) {
    const u32* in = rgb_.data() + static_cast<std::size_t>(y) * w;
    u8* out = y_plane + static_cast<std::ptrdiff_t>(y) * y_stride;
    for (std::size_t x = 0; x < w; ++x) {
      int r, g, b;
      rgb(in[x], r, g, b);
      // Adding 32768 rounds to nearest: white sums to 56284 * 255 = 14352420, which gives 219 and
      // so luma 235.
      out[x] = static_cast<u8>(16 + ((kYr * r + kYg * g + kYb * b + 32768) >> 16));
    }
  }
  // The range is widened to whole pairs of rows, as a chroma row depends on both: luma rows 5 to 7
  // (range 5, 8) remake chroma rows 2 and 3, which cover rows 4 to 7.
  for (int cy = rows.first / 2; cy < (rows.second + 1) / 2 && cy < height_ / 2; ++cy) {
    const u32* row0 = rgb_.data() + static_cast<std::size_t>(2 * cy) * w;
    const u32* row1 = row0 + w;
    u8* cb_out = cb_plane + static_cast<std::ptrdiff_t>(cy) * cb_stride;
    u8* cr_out = cr_plane + static_cast<std::ptrdiff_t>(cy) * cr_stride;
    for (std::size_t cx = 0; cx < w / 2; ++cx) {
      // Each sum reaches at most 4 * 255 = 1020, so the scaled results below stay under 2^26 and
      // fit an int.
      int r = 0, g = 0, b = 0;
      for (u32 p : {row0[2 * cx], row0[2 * cx + 1], row1[2 * cx], row1[2 * cx + 1]}) {
        int pr, pg, pb;
        rgb(p, pr, pg, pb);
        r += pr;
        g += pg;
        b += pb;
      }
      // Four pixels' sums: the same rounding as the mean of four samples.
      cb_out[cx] = static_cast<u8>(((128 << 18) + kCbR * r + kCbG * g + kCbB * b + (1 << 17)) >> 18);
      cr_out[cx] = static_cast<u8>(((128 << 18) + kCrR * r + kCrG * g + kCrB * b + (1 << 17)) >> 18);
    }
  }
}

// The order matters: rows_to_make() sets lines_, the tables are refreshed from it, and only then
// are rows looked up through same_as_.
void YuvConverter::convert(const ScanlineImage& lines, u8* y_plane, int y_stride, u8* cb_plane, int cb_stride,
                           u8* cr_plane, int cr_stride, bool planes_hold_last) {
  const auto rows = rows_to_make(lines, planes_hold_last);
  if (rows.first >= rows.second) return;
  if (look_) return convert_look(lines, rows, y_plane, y_stride, cb_plane, cb_stride, cr_plane, cr_stride);
  // The tables of the lines that changed; the others hold their colours
  // from before.
  for (int line = lines_.first; line <= lines_.second; ++line)
    for (int x = 0; x < kWidth; ++x) {
      const u32 p = lines[static_cast<std::size_t>(line * kWidth + x)];
      const int r = static_cast<int>((p >> 16) & 255), g = static_cast<int>((p >> 8) & 255),
                b = static_cast<int>(p & 255);
      const std::size_t i = static_cast<std::size_t>(line * kStride + x);
      // Luma is final here, one sample per pixel. Chroma keeps its 16 fractional bits, so that the
      // mean of four pixels is rounded once, not twice.
      luma_[i] = static_cast<u8>(16 + ((kYr * r + kYg * g + kYb * b + 32768) >> 16));
      cb_[i] = (128 << 16) + kCbR * r + kCbG * g + kCbB * b;
      cr_[i] = (128 << 16) + kCrR * r + kCrG * g + kCrB * b;
    }
  // Scan lines come in pairs of equal pixels outside the stretch: an
  // output row of a line equal to the one above is a copy.
  same_as_.resize(kScanLines + 1);
  // The bar line stands for itself, so neighbouring bar rows count as equal and are copied too.
  same_as_[kScanLines] = kScanLines;
  for (int line = 0; line < kScanLines; ++line) {
    const u32* at = lines.data() + static_cast<std::size_t>(line) * kWidth;
    same_as_[static_cast<std::size_t>(line)] =
        line > 0 && std::equal(at, at + kWidth, at - kWidth) ? same_as_[static_cast<std::size_t>(line - 1)] : line;
  }
  auto content = [&](int y) { return same_as_[static_cast<std::size_t>(rows_[static_cast<std::size_t>(y)] / kStride)]; };
  const int* columns = columns_.data();
  for (int y = rows.first; y < rows.second; ++y) {
    u8* out = y_plane + static_cast<std::ptrdiff_t>(y) * y_stride;
    // The first row of the range is always looked up, so a copy comes from a row made in this call
    // and never from before the plane.
    if (y > rows.first && content(y) == content(y - 1)) {
      std::copy_n(out - y_stride, width_, out);
      continue;
    }
    const u8* luma = luma_.data() + content(y) * kStride;
    for (int x = 0; x < width_; ++x) out[x] = luma[columns[x]];
  }
  for (int cy = rows.first / 2; cy < (rows.second + 1) / 2 && cy < height_ / 2; ++cy) {
    const int line0 = content(2 * cy), line1 = content(2 * cy + 1);
    u8* cb_out = cb_plane + static_cast<std::ptrdiff_t>(cy) * cb_stride;
    u8* cr_out = cr_plane + static_cast<std::ptrdiff_t>(cy) * cr_stride;
    // Both lines of the pair must match those of the pair above, as either one changes the mean.
    if (cy > rows.first / 2 && line0 == content(2 * cy - 2) && line1 == content(2 * cy - 1)) {
      std::copy_n(cb_out - cb_stride, width_ / 2, cb_out);
      std::copy_n(cr_out - cr_stride, width_ / 2, cr_out);
      continue;
    }
    const int* cb0 = cb_.data() + line0 * kStride;
    const int* cb1 = cb_.data() + line1 * kStride;
    const int* cr0 = cr_.data() + line0 * kStride;
    const int* cr1 = cr_.data() + line1 * kStride;
    // With one line under both rows, doubling its two samples gives the same sum as reading all
    // four.
    if (line0 == line1) {
      for (int cx = 0; cx < width_ / 2; ++cx) {
        const int a = columns[2 * cx], b = columns[2 * cx + 1];
        cb_out[cx] = static_cast<u8>((2 * (cb0[a] + cb0[b]) + (1 << 17)) >> 18);
        cr_out[cx] = static_cast<u8>((2 * (cr0[a] + cr0[b]) + (1 << 17)) >> 18);
      }
      continue;
    }
    for (int cx = 0; cx < width_ / 2; ++cx) {
      const int a = columns[2 * cx], b = columns[2 * cx + 1];
      // The shift by 18 removes the 16 fractional bits and divides by four, and 1 << 17 is half a
      // step: samples of 100, 100, 101 and 101 have the mean 100.5 and give 101.
      cb_out[cx] = static_cast<u8>((cb0[a] + cb0[b] + cb1[a] + cb1[b] + (1 << 17)) >> 18);
      cr_out[cx] = static_cast<u8>((cr0[a] + cr0[b] + cr1[a] + cr1[b] + (1 << 17)) >> 18);
    }
  }
}

// Works in two passes, because which entries are free for new colours is known only once the whole
// image has been seen.
void palette_image(const std::array<u32, 256>& dac, const ScanlineImage& scanlines, bool need_black, PaletteImage& out) {
  out.colours = dac;
  std::unordered_map<u32, u8> entry_of;
  entry_of.reserve(512);
  // Runs downwards so that the lowest entry overwrites the others: a colour in entries 0 and 16
  // maps to 0.
  for (int i = 255; i >= 0; --i) entry_of[out.colours[static_cast<std::size_t>(i)]] = static_cast<u8>(i);

  // First pass: colours the palette holds. Neighbouring pixels mostly agree,
  // so the last look-up is kept.
  std::array<bool, 256> used{};
  std::vector<u32> strangers;
  std::unordered_set<u32> seen_strangers;
  u32 last_colour = out.colours[0] ^ 1u;
  int last_entry = -1;
  for (std::size_t i = 0; i < kScanlinePixels; ++i) {
    const u32 c = scanlines[i];
    if (c != last_colour) {
      last_colour = c;
      auto it = entry_of.find(c);
      last_entry = it == entry_of.end() ? -1 : it->second;
      // The set keeps the list free of duplicates, and the list keeps the order of first
      // appearance, which makes the choice of entries below repeatable.
      if (last_entry < 0 && seen_strangers.insert(c).second) strangers.push_back(c);
    }
    if (last_entry >= 0) {
      out.indices[i] = static_cast<u8>(last_entry);
      used[static_cast<std::size_t>(last_entry)] = true;
    }
  }
  constexpr u32 kBlack = 0;
  if (need_black && entry_of.find(kBlack) == entry_of.end() && seen_strangers.insert(kBlack).second)
    strangers.push_back(kBlack);
  if (auto it = entry_of.find(kBlack); it != entry_of.end()) out.black = it->second;
  if (strangers.empty()) return;

  // Colours no entry holds take entries the image leaves unused.
  std::unordered_map<u32, u8> stranger_entry;
  // Moves only forwards, since a used entry is never given back: if 3 is the first free entry, the
  // first stranger takes it and the search for the next goes on from there.
  std::size_t free_entry = 0;
  for (u32 c : strangers) {
    while (free_entry < 256 && used[free_entry]) ++free_entry;
    if (free_entry < 256) {
      out.colours[free_entry] = c;
      used[free_entry] = true;
      stranger_entry[c] = static_cast<u8>(free_entry);
      continue;
    }
    // Reached only when all 256 entries are taken. The search covers entries handed to earlier
    // strangers too, and the strict comparison keeps the lowest entry on a tie.
    std::size_t best = 0;
    for (std::size_t e = 1; e < 256; ++e)
      if (distance2(out.colours[e], c) < distance2(out.colours[best], c)) best = e;
    stranger_entry[c] = static_cast<u8>(best);
  }
  if (auto it = stranger_entry.find(kBlack); it != stranger_entry.end()) out.black = it->second;
  // Pixels whose colour the palette already held keep the index from the first pass.
  for (std::size_t i = 0; i < kScanlinePixels; ++i) {
    auto it = stranger_entry.find(scanlines[i]);
    if (it != stranger_entry.end() && entry_of.find(scanlines[i]) == entry_of.end()) out.indices[i] = it->second;
  }
}

}  // namespace ag
