#include "record/image.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ag {

namespace {

// BT.709 with 8-bit limited range: Y in 16..235, Cb and Cr in 16..240.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1.0 - kKr - kKb;
constexpr int fixed(double v) { return static_cast<int>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
constexpr int kYr = fixed(kKr * 219 / 255), kYg = fixed(kKg * 219 / 255), kYb = fixed(kKb * 219 / 255);
constexpr int kCbR = fixed(-kKr / (2 * (1 - kKb)) * 224 / 255), kCbG = fixed(-kKg / (2 * (1 - kKb)) * 224 / 255),
              kCbB = fixed(0.5 * 224 / 255);
constexpr int kCrR = fixed(0.5 * 224 / 255), kCrG = fixed(-kKg / (2 * (1 - kKr)) * 224 / 255),
              kCrB = fixed(-kKb / (2 * (1 - kKr)) * 224 / 255);

int distance2(u32 a, u32 b) {
  auto d = [&](int shift) {
    int v = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    return v * v;
  };
  return d(16) + d(8) + d(0);
}

}  // namespace

YuvConverter::YuvConverter(const PictureLayout& g, Look look)
    : width_(g.width()), height_(g.height()), rows_(static_cast<std::size_t>(g.height())),
      columns_(static_cast<std::size_t>(g.width())), luma_(kScanlinePixels + 1, 16),
      cb_(kScanlinePixels + 1, 128 << 16), cr_(kScanlinePixels + 1, 128 << 16) {
  if (look != Look::Sharp) {
    // The recorder codes several segments at once: one thread each.
    look_ = std::make_unique<LookRenderer>(look, width_, height_, g.picture(), 1);
    rgb_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u);
  }
  for (int y = 0; y < height_; ++y) {
    const int line = g.line_of(y);
    rows_[static_cast<std::size_t>(y)] = line < 0 ? -1 : line * kWidth;
  }
  for (int x = 0; x < width_; ++x) columns_[static_cast<std::size_t>(x)] = g.column_of(x);
}

YuvConverter::~YuvConverter() = default;

void YuvConverter::convert_look(const ScanlineImage& lines, u8* y_plane, int y_stride, u8* cb_plane, int cb_stride,
                                u8* cr_plane, int cr_stride) {
  // The renderer finds the lines that changed since the last frame and
  // the rows to draw again; the others keep what was drawn.
  look_->update(lines);
  for (const auto& [from, to] : look_->changed_rows()) look_->draw_rows(lines, rgb_.data(), width_, from, to);
  auto rgb = [](u32 p, int& r, int& g, int& b) {
    r = static_cast<int>((p >> 16) & 255);
    g = static_cast<int>((p >> 8) & 255);
    b = static_cast<int>(p & 255);
  };
  const std::size_t w = static_cast<std::size_t>(width_);
  for (int y = 0; y < height_; ++y) {
    const u32* in = rgb_.data() + static_cast<std::size_t>(y) * w;
    u8* out = y_plane + static_cast<std::ptrdiff_t>(y) * y_stride;
    for (std::size_t x = 0; x < w; ++x) {
      int r, g, b;
      rgb(in[x], r, g, b);
      out[x] = static_cast<u8>(16 + ((kYr * r + kYg * g + kYb * b + 32768) >> 16));
    }
  }
  for (int cy = 0; cy < height_ / 2; ++cy) {
    const u32* row0 = rgb_.data() + static_cast<std::size_t>(2 * cy) * w;
    const u32* row1 = row0 + w;
    u8* cb_out = cb_plane + static_cast<std::ptrdiff_t>(cy) * cb_stride;
    u8* cr_out = cr_plane + static_cast<std::ptrdiff_t>(cy) * cr_stride;
    for (std::size_t cx = 0; cx < w / 2; ++cx) {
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

void YuvConverter::convert(const ScanlineImage& lines, u8* y_plane, int y_stride, u8* cb_plane, int cb_stride,
                           u8* cr_plane, int cr_stride) {
  if (look_) return convert_look(lines, y_plane, y_stride, cb_plane, cb_stride, cr_plane, cr_stride);
  for (std::size_t i = 0; i < kScanlinePixels; ++i) {
    const int r = static_cast<int>((lines[i] >> 16) & 255), g = static_cast<int>((lines[i] >> 8) & 255),
              b = static_cast<int>(lines[i] & 255);
    luma_[i] = static_cast<u8>(16 + ((kYr * r + kYg * g + kYb * b + 32768) >> 16));
    cb_[i] = (128 << 16) + kCbR * r + kCbG * g + kCbB * b;
    cr_[i] = (128 << 16) + kCrR * r + kCrG * g + kCrB * b;
  }
  auto source = [&](int row, int x) {
    const int c = columns_[static_cast<std::size_t>(x)];
    return row < 0 || c < 0 ? kBlack : row + c;
  };
  for (int y = 0; y < height_; ++y) {
    u8* out = y_plane + static_cast<std::ptrdiff_t>(y) * y_stride;
    const int row = rows_[static_cast<std::size_t>(y)];
    if (y > 0 && row == rows_[static_cast<std::size_t>(y - 1)]) {
      std::copy_n(out - y_stride, width_, out);
      continue;
    }
    for (int x = 0; x < width_; ++x) out[x] = luma_[static_cast<std::size_t>(source(row, x))];
  }
  for (int cy = 0; cy < height_ / 2; ++cy) {
    const int row0 = rows_[static_cast<std::size_t>(2 * cy)], row1 = rows_[static_cast<std::size_t>(2 * cy + 1)];
    u8* cb_out = cb_plane + static_cast<std::ptrdiff_t>(cy) * cb_stride;
    u8* cr_out = cr_plane + static_cast<std::ptrdiff_t>(cy) * cr_stride;
    for (int cx = 0; cx < width_ / 2; ++cx) {
      const auto a = static_cast<std::size_t>(source(row0, 2 * cx)), b = static_cast<std::size_t>(source(row0, 2 * cx + 1)),
                 c = static_cast<std::size_t>(source(row1, 2 * cx)), d = static_cast<std::size_t>(source(row1, 2 * cx + 1));
      cb_out[cx] = static_cast<u8>((cb_[a] + cb_[b] + cb_[c] + cb_[d] + (1 << 17)) >> 18);
      cr_out[cx] = static_cast<u8>((cr_[a] + cr_[b] + cr_[c] + cr_[d] + (1 << 17)) >> 18);
    }
  }
}

void palette_image(const Display& d, const ScanlineImage& scanlines, bool need_black, PaletteImage& out) {
  out.colours = rgb_palette(d);
  std::unordered_map<u32, u8> entry_of;
  entry_of.reserve(512);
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
  std::size_t free_entry = 0;
  for (u32 c : strangers) {
    while (free_entry < 256 && used[free_entry]) ++free_entry;
    if (free_entry < 256) {
      out.colours[free_entry] = c;
      used[free_entry] = true;
      stranger_entry[c] = static_cast<u8>(free_entry);
      continue;
    }
    std::size_t best = 0;
    for (std::size_t e = 1; e < 256; ++e)
      if (distance2(out.colours[e], c) < distance2(out.colours[best], c)) best = e;
    stranger_entry[c] = static_cast<u8>(best);
  }
  if (auto it = stranger_entry.find(kBlack); it != stranger_entry.end()) out.black = it->second;
  for (std::size_t i = 0; i < kScanlinePixels; ++i) {
    auto it = stranger_entry.find(scanlines[i]);
    if (it != stranger_entry.end() && entry_of.find(scanlines[i]) == entry_of.end()) out.indices[i] = it->second;
  }
}

}  // namespace ag
