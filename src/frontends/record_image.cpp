/*
 * Prepares recorder pictures in two independent parts. OutputGeometry works out once where the 4:3
 * picture lies and tabulates the source line and column of each output row and column, so that
 * scaling needs only look-ups. palette_image maps a true-colour scan-line image to 256 entries,
 * first matching colours the display palette holds, then placing the others.
 */
#include "frontends/record_image.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ag {

OutputGeometry::OutputGeometry(int width, int height)
    : width_(width), height_(height), lines_(static_cast<std::size_t>(height), -1),
      columns_(static_cast<std::size_t>(width), -1) {
  // The largest 4:3 rectangle that fits, compared in integers.
  if (static_cast<long>(width) * 3 >= static_cast<long>(height) * 4) {
    // The area is at least as wide as 4:3, so the height limits and the width is rounded to
    // nearest: 640 x 400 gives (1600 + 1) / 3 = 533.
    pic_h_ = height;
    pic_w_ = std::min(width, static_cast<int>((static_cast<long>(height) * 4 + 1) / 3));
  } else {
    // Here the width limits, and halves round up: a width of 642 gives (1926 + 2) / 4 = 482.
    pic_w_ = width;
    pic_h_ = std::min(height, static_cast<int>((static_cast<long>(width) * 3 + 2) / 4));
  }
  // Integer division puts an odd leftover right or below: 640 - 533 = 107 leaves 53 on the left
  // and 54 on the right.
  left_ = (width - pic_w_) / 2;
  top_ = (height - pic_h_) / 2;
  // Rows outside the picture keep the initial -1 that marks a bar. With a height of 480, row 479
  // maps to 479 * 400 / 480 = 399, the last line.
  for (int y = 0; y < pic_h_; ++y)
    lines_[static_cast<std::size_t>(top_ + y)] = static_cast<int>(static_cast<long>(y) * kScanLines / pic_h_);
  for (int x = 0; x < pic_w_; ++x)
    columns_[static_cast<std::size_t>(left_ + x)] = static_cast<int>(static_cast<long>(x) * kWidth / pic_w_);
}

namespace {

// Squared RGB distance, at most 3 * 255 * 255 = 195075; the top byte is ignored.
int distance2(u32 a, u32 b) {
  auto d = [&](int shift) {
    int v = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    return v * v;
  };
  return d(16) + d(8) + d(0);
}

}  // namespace

void palette_image(const Display& d, const ScanlineImage& scanlines, bool need_black, PaletteImage& out) {
  out.colours = rgb_palette(d);
  std::unordered_map<u32, u8> entry_of;
  entry_of.reserve(512);
  // Counting down lets the lowest index overwrite the others when several entries hold the same
  // colour.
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
  // Black joins the list last, so colours found in the image get the free entries first.
  if (need_black && entry_of.find(kBlack) == entry_of.end() && seen_strangers.insert(kBlack).second)
    strangers.push_back(kBlack);
  if (auto it = entry_of.find(kBlack); it != entry_of.end()) out.black = it->second;
  if (strangers.empty()) return;

  // Colours no entry holds take entries the image leaves unused.
  std::unordered_map<u32, u8> stranger_entry;
  // Only moves forward, since an entry once given out is marked used. If 0 to 3 and 5 are used,
  // two new colours get 4 and 6.
  std::size_t free_entry = 0;
  for (u32 c : strangers) {
    while (free_entry < 256 && used[free_entry]) ++free_entry;
    if (free_entry < 256) {
      out.colours[free_entry] = c;
      used[free_entry] = true;
      stranger_entry[c] = static_cast<u8>(free_entry);
      continue;
    }
    // All entries are in use, so the nearest one is shared and the palette stays as it is. The
    // strict comparison keeps the lowest index on a tie.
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
