#include "record/gif_frame.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "record/gif_lzw.h"
#include "record/image.h"

namespace ag {

namespace {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The smallest rectangle holding every pixel of `current` that differs from
// `previous`; the whole picture for a first frame, one pixel for a repeat
// (a frame has at least one).
Rect changed_rect(const GifCanvas* previous, const GifCanvas& current, int width, int height) {
  if (!previous) return {0, 0, width, height};
  int top = height, bottom = -1, left = width, right = -1;
  for (int y = 0; y < height; ++y) {
    const u32* a = previous->data() + static_cast<std::ptrdiff_t>(y) * width;
    const u32* b = current.data() + static_cast<std::ptrdiff_t>(y) * width;
    // Most rows of most frames are unchanged: a whole row at once.
    if (std::memcmp(a, b, static_cast<std::size_t>(width) * sizeof(u32)) == 0) continue;
    int x0 = 0;
    while (x0 < width && a[x0] == b[x0]) ++x0;
    if (x0 == width) continue;
    int x1 = width - 1;
    while (a[x1] == b[x1]) --x1;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (bottom < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

// How one frame is to be coded: its rectangle, colour table and the entry of
// every pixel in it.
struct Plan {
  Rect rect;
  std::vector<u32> local;  // the local colour table (a power of two long); empty: the global one
  int transparent = -1;    // the transparent entry, or -1
  std::size_t entries = 256;  // the entries the pixels reach, a power of two: the codes start one bit wider
  std::vector<u8> entry_of;   // per colour of the frame (FrameColours), its entry
  std::array<bool, 256> used{};  // the entries in entry_of
  std::vector<u8> pixels;  // rect.w x rect.h entries (or those of the sampled rows)
  // Per pixel, 1 where it is unchanged: the transparent entry shows it as
  // well as `pixels` does, and the coder may take either.
  std::vector<u8> free;
};

enum class Table { Global, Local };

// Colours to numbers, for the few hundred colours of a frame: open
// addressing in a table four times as large.
class ColourMap {
 public:
  static constexpr std::size_t kMost = 1024;
  // The number of `c`, given it if it had none; -1 when kMost colours have
  // numbers already.
  int add(u32 c) {
    for (std::size_t s = slot_of(c);; s = (s + 1) & (kSlots - 1)) {
      if (numbers_[s] < 0) {
        if (colours_.size() >= kMost) return -1;
        keys_[s] = c;
        numbers_[s] = static_cast<i16>(colours_.size());
        colours_.push_back(c);
        return numbers_[s];
      }
      if (keys_[s] == c) return numbers_[s];
    }
  }
  // The colours, in the order they were added.
  const std::vector<u32>& colours() const { return colours_; }

 private:
  static constexpr std::size_t kSlots = 4 * kMost;
  static std::size_t slot_of(u32 c) { return (c * 2654435761u) >> (32 - 12); }
  std::array<u32, kSlots> keys_{};
  std::array<i16, kSlots> numbers_ = [] {
    std::array<i16, kSlots> a{};
    a.fill(-1);
    return a;
  }();
  std::vector<u32> colours_;
};
static_assert(std::size_t{1} << 12 == 4 * ColourMap::kMost);

// The frame's rectangle once for all its ways of coding: per pixel the
// number of its colour and whether it changed. A canvas has 257 colours
// at most (the palette's and the bars' black).
struct FrameColours {
  std::vector<u32> colours;      // per number, the colour
  std::vector<u8> changed_in;    // per number, 1 where a changed pixel shows it
  std::vector<u16> number;       // per pixel of the rectangle
  std::vector<u8> changed;       // per pixel, 1 where it differs from the previous canvas
  bool whole = true;             // false: more colours than a map holds
};

void frame_colours(const GifCanvas* previous, const GifCanvas& current, int width, const Rect& rect,
                   FrameColours& out) {
  auto map = std::make_unique<ColourMap>();
  const std::size_t n = static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h);
  out.whole = true;
  out.number.resize(n);
  out.changed.resize(n);
  u16* number = out.number.data();
  u8* changed = out.changed.data();
  std::array<u8, ColourMap::kMost> changed_in{};
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(rect.x);
    const u32* c = current.data() + at;
    const u32* b = previous ? previous->data() + at : nullptr;
    // Neighbours mostly agree.
    u32 last = c[0] ^ 1;
    int last_number = 0;
    for (int x = 0; x < rect.w; ++x) {
      if (c[x] != last) {
        last = c[x];
        last_number = map->add(last);
        if (last_number < 0) {
          out.whole = false;
          return;
        }
      }
      number[x] = static_cast<u16>(last_number);
      const u8 differs = !b || b[x] != c[x];
      changed[x] = differs;
      changed_in[static_cast<std::size_t>(last_number)] |= differs;
    }
    number += rect.w;
    changed += rect.w;
  }
  out.colours = map->colours();
  out.changed_in.assign(changed_in.begin(), changed_in.begin() + static_cast<std::ptrdiff_t>(out.colours.size()));
}

// Plans the frame with unchanged pixels transparent (`transparent`) or not,
// in the global table (`in_global`: per colour number its first entry
// there, or -1) or a local one of just the colours it needs; empty when
// the table cannot hold them (with a transparent entry). Its pixels are
// still to be filled (fill_plan).
std::optional<Plan> plan_frame(const FrameColours& frame, const Rect& rect, const std::vector<int>& in_global,
                               bool transparent, Table table) {
  if (!frame.whole) return std::nullopt;
  const std::size_t numbers = frame.colours.size();
  // The colours the frame must show: all of them, or those of the changed
  // pixels.
  auto needed = [&](std::size_t k) { return !transparent || frame.changed_in[k] != 0; };
  Plan plan;
  plan.rect = rect;
  plan.entry_of.assign(numbers, 0);
  if (table == Table::Global) {
    std::array<bool, 256> used{};
    for (std::size_t k = 0; k < numbers; ++k) {
      if (!needed(k)) continue;
      if (in_global[k] < 0) return std::nullopt;
      used[static_cast<std::size_t>(in_global[k])] = true;
    }
    // The lowest entry the frame does not use is the transparent one: the
    // entries reached stay as few as they can.
    if (transparent) {
      const auto unused = std::find(used.begin(), used.end(), false);
      if (unused == used.end()) return std::nullopt;
      plan.transparent = static_cast<int>(unused - used.begin());
      used[static_cast<std::size_t>(plan.transparent)] = true;
    }
    std::size_t highest = 0;
    for (std::size_t e = 0; e < used.size(); ++e)
      if (used[e]) highest = e;
    plan.entries = 2;
    while (plan.entries <= highest) plan.entries *= 2;
    // A colour only unchanged pixels have need not be in the table, nor
    // among the entries the codes reach.
    for (std::size_t k = 0; k < numbers; ++k)
      plan.entry_of[k] = static_cast<u8>(in_global[k] >= 0 && static_cast<std::size_t>(in_global[k]) < plan.entries
                                             ? in_global[k]
                                             : plan.transparent);
  } else {
    std::vector<u32> sorted;
    for (std::size_t k = 0; k < numbers; ++k)
      if (needed(k)) sorted.push_back(frame.colours[k]);
    std::sort(sorted.begin(), sorted.end());
    const std::size_t entries = sorted.size() + (transparent ? 1 : 0);
    if (entries > 256) return std::nullopt;
    for (std::size_t k = 0; k < numbers; ++k)
      plan.entry_of[k] = static_cast<u8>(
          needed(k) ? std::lower_bound(sorted.begin(), sorted.end(), frame.colours[k]) - sorted.begin()
                    : static_cast<std::ptrdiff_t>(sorted.size()));
    std::size_t size = 2;
    while (size < entries) size *= 2;
    plan.local = std::move(sorted);
    if (transparent) plan.transparent = static_cast<int>(plan.local.size());
    plan.local.resize(size, 0);
    plan.entries = size;
  }
  for (u8 e : plan.entry_of) plan.used[e] = true;
  return plan;
}

// Frames of this many rows and more choose their way of coding on a
// sample: bands of kSampleBand rows, one in kSampleEvery. The ways compare
// on it almost as on the whole frame (on the show 0.1 % larger files than
// choosing on whole frames, one in four rows 0.3 %), at half the work.
constexpr int kSampleBand = 8, kSampleEvery = 2;
constexpr int kSampledFrom = 4 * kSampleBand * kSampleEvery;

// The pixels of `plan`: all its rows, or only those of the sample (its
// rect.h then the sample's rows).
void fill_plan(Plan& plan, const FrameColours& frame, bool sample) {
  const std::size_t w = static_cast<std::size_t>(plan.rect.w);
  const bool transparent = plan.transparent >= 0;
  // Per pixel a look-up: its colour's entry.
  plan.pixels.resize(frame.number.size());
  plan.free.resize(frame.number.size());
  u8* pixels = plan.pixels.data();
  u8* free = plan.free.data();
  const u8* entry_of = plan.entry_of.data();
  int rows = 0;
  for (int y = 0; y < plan.rect.h; ++y) {
    if (sample && (y / kSampleBand) % kSampleEvery != 0) continue;
    const u16* number = frame.number.data() + static_cast<std::size_t>(y) * w;
    const u8* changed = frame.changed.data() + static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; ++x) pixels[x] = entry_of[number[x]];
    if (transparent)
      for (std::size_t x = 0; x < w; ++x) free[x] = changed[x] ^ 1;
    else
      std::fill_n(free, w, u8{0});
    pixels += w;
    free += w;
    ++rows;
  }
  plan.pixels.resize(static_cast<std::size_t>(pixels - plan.pixels.data()));
  plan.free.resize(plan.pixels.size());
  if (sample) plan.rect.h = rows;
}

void put_u16(std::vector<u8>& out, int v) {
  out.push_back(static_cast<u8>(v & 255));
  out.push_back(static_cast<u8>((v >> 8) & 255));
}

void put_colours(std::vector<u8>& out, const u32* colours, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    for (int shift : {16, 8, 0}) out.push_back(static_cast<u8>(colours[i] >> shift));
}

// Bits of a colour table of `size` entries (a power of two from 2 to 256).
int table_bits(std::size_t size) {
  int bits = 1;
  while ((std::size_t{1} << bits) < size) ++bits;
  return bits;
}

// The frame's bytes, or empty once they grow past `most`.
std::vector<u8> code_frame(GifLzw& lzw, const Plan& plan, int delay, FreePixels policy, int lookahead = 0,
                           std::size_t most = SIZE_MAX) {
  std::vector<u8> out;
  out.reserve(plan.pixels.size() / 2 + 1024);
  // Graphic control: keep the frame on screen, the delay, the transparent entry.
  out.insert(out.end(), {0x21, 0xF9, 0x04, static_cast<u8>(1 << 2 | (plan.transparent >= 0 ? 1 : 0))});
  put_u16(out, delay);
  out.push_back(static_cast<u8>(plan.transparent >= 0 ? plan.transparent : 0));
  out.push_back(0);
  // Image descriptor and local colour table.
  out.push_back(0x2C);
  for (int v : {plan.rect.x, plan.rect.y, plan.rect.w, plan.rect.h}) put_u16(out, v);
  out.push_back(plan.local.empty() ? 0 : static_cast<u8>(0x80 | (table_bits(plan.local.size()) - 1)));
  put_colours(out, plan.local.data(), plan.local.size());
  // The codes start as narrow as the entries the pixels reach allow, in a
  // local table or the first entries of the global one.
  const int bits = table_bits(plan.entries);
  const GifLzwPixels pixels{plan.pixels.data(), plan.free.data(), plan.pixels.size(),
                            static_cast<std::size_t>(std::max(plan.rect.w, 1)), plan.transparent, &plan.used};
  if (!lzw.code(pixels, policy, std::max(2, bits), lookahead, out, most)) return {};
  return out;
}

}  // namespace

void gif_canvas(const PictureLayout& layout, const ScanlineImage& lines, const GifColours& dac, GifCanvas& out) {
  const bool bars = layout.picture() != PictureRect{0, 0, layout.width(), layout.height()};
  out.resize(static_cast<std::size_t>(layout.width()) * static_cast<std::size_t>(layout.height()));
  // The scan lines are drawn in the palette's colours, which palette_image()
  // keeps as they are: its picture is the scan lines scaled, the bars
  // black. Only bars where the palette has no black might have had to
  // take its nearest colour (all 256 entries in use), and go the long way.
  if (!bars || std::find(dac.begin(), dac.end(), 0u) != dac.end()) {
    layout.scale<u32>(lines, out.data(), layout.width(), 0u);
    return;
  }
  auto palette = std::make_unique<PaletteImage>();
  palette_image(dac, lines, bars, *palette);
  std::vector<u8> indices(static_cast<std::size_t>(layout.width()) * static_cast<std::size_t>(layout.height()));
  layout.scale<u8>(palette->indices, indices.data(), layout.width(), palette->black);
  for (std::size_t i = 0; i < indices.size(); ++i) out[i] = palette->colours[indices[i]];
}

GifColours gif_global_colours(const PictureLayout& layout, const ScanlineImage& lines, const GifColours& dac) {
  auto palette = std::make_unique<PaletteImage>();
  const bool bars = layout.picture() != PictureRect{0, 0, layout.width(), layout.height()};
  palette_image(dac, lines, bars, *palette);
  return palette->colours;
}

std::vector<u8> gif_file_header(int width, int height, const GifColours& global) {
  std::vector<u8> out = {'G', 'I', 'F', '8', '9', 'a'};
  put_u16(out, width);
  put_u16(out, height);
  // A global table of 256 entries, 8 bits of colour, background entry 0.
  out.insert(out.end(), {0xF7, 0x00, 0x00});
  put_colours(out, global.data(), global.size());
  // Loop forever.
  out.insert(out.end(), {0x21, 0xFF, 0x0B});
  for (char c : std::string_view("NETSCAPE2.0")) out.push_back(static_cast<u8>(c));
  out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
  return out;
}

std::vector<u8> gif_file_trailer() { return {0x3B}; }

std::vector<u8> gif_frame(const GifCanvas* previous, const GifCanvas& current, int width, int height,
                          const GifColours& global, int delay) {
  const Rect rect = changed_rect(previous, current, width, height);
  // One coder per thread: its tables are reused from frame to frame.
  thread_local GifLzw coder;
  GifLzw& lzw = coder;
  // Every way to code it greedily, on a sample of its rows where it is
  // large; the smallest wins, the first in `rank` of equals. The ways that
  // win most are coded first, and a later one stops as soon as it has
  // lost: its bytes only grow.
  const bool sampled = rect.h >= kSampledFrom;
  std::size_t best_size = 0;
  int best_rank = -1;
  std::vector<u8> best;  // the winner's bytes, where not sampled
  std::optional<Plan> best_plan;
  FreePixels best_policy = FreePixels::ColourInShortGaps;
  // Kept from frame to frame, like the coder: no pages to fault in and
  // zero for every frame.
  thread_local FrameColours frame_of_thread;
  FrameColours* frame = &frame_of_thread;
  frame_colours(previous, current, width, rect, *frame);
  // Per colour of the frame, its first entry in the global table, as
  // palette_image() gives it.
  std::vector<int> in_global_entry(frame->colours.size(), -1);
  {
    auto entries = std::make_unique<ColourMap>();
    std::vector<int> first(256, -1);
    for (int e = 0; e < 256; ++e) {
      const int k = entries->add(global[static_cast<std::size_t>(e)]);
      if (first[static_cast<std::size_t>(k)] < 0) first[static_cast<std::size_t>(k)] = e;
    }
    // Looked up as colours not in the table are added past its 256.
    for (std::size_t k = 0; k < frame->colours.size(); ++k) {
      const int at = entries->add(frame->colours[k]);
      if (at >= 0 && at < 256 && first[static_cast<std::size_t>(at)] >= 0)
        in_global_entry[k] = first[static_cast<std::size_t>(at)];
    }
  }
  auto consider = [&](std::optional<Plan>& plan, int rank, bool transparent) {
    if (!plan) return;
    fill_plan(*plan, *frame, sampled);
    bool won = false;
    for (FreePixels policy : {FreePixels::ColourInShortGaps, FreePixels::FollowThePixelBefore}) {
      const int r = rank + (policy == FreePixels::FollowThePixelBefore ? 1 : 0);
      // A way of equal size ranked after the best loses too.
      const std::size_t most = best_rank < 0 ? SIZE_MAX : r < best_rank ? best_size : best_size - 1;
      std::vector<u8> coded = code_frame(lzw, *plan, delay, policy, 0, most);
      if (!coded.empty()) {
        best_size = coded.size();
        best_rank = r;
        if (!sampled) best = std::move(coded);
        best_policy = policy;
        won = true;
      }
      if (!transparent) break;  // no free pixels: the policies agree
    }
    if (won) best_plan = std::move(plan);
  };
  // A local table of fewer entries starts the codes narrower: worth its
  // bytes on frames of few colours, and the only way for colours the
  // global table lacks.
  auto local_worth = [](const std::optional<Plan>& local, const std::optional<Plan>& in_global) {
    return local && (!in_global || local->local.size() < 256);
  };
  // Ranked as they were first tried: opaque before transparent, the global
  // table before a local one, short gaps before following.
  if (previous) {
    auto in_global = plan_frame(*frame, rect, in_global_entry, true, Table::Global);
    auto in_local = plan_frame(*frame, rect, in_global_entry, true, Table::Local);
    const bool local = local_worth(in_local, in_global);
    consider(in_global, 2, true);
    if (local) consider(in_local, 4, true);
  }
  {
    auto in_global = plan_frame(*frame, rect, in_global_entry, false, Table::Global);
    auto in_local = plan_frame(*frame, rect, in_global_entry, false, Table::Local);
    const bool local = local_worth(in_local, in_global);
    consider(in_global, 0, false);
    if (local) consider(in_local, 1, false);
  }
  // The winner, parsed looking ahead (slower, and mostly smaller than the
  // greedy parse).
  if (sampled) {
    best_plan->rect = rect;
    fill_plan(*best_plan, *frame, false);
  }
  std::vector<u8> coded = code_frame(lzw, *best_plan, delay, best_policy, kGifLookaheadLengths);
  if (best.empty() || coded.size() < best.size()) best = std::move(coded);
  return best;
}

}  // namespace ag
