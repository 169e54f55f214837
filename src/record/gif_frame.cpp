#include "record/gif_frame.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
  std::vector<u8> pixels;  // rect.w x rect.h entries
  // Per pixel, 1 where it is unchanged: the transparent entry shows it as
  // well as `pixels` does, and the coder may take either.
  std::vector<u8> free;
};

// Plans the frame with unchanged pixels transparent (`transparent`) or not;
// empty when no table can hold the colours with a transparent entry.
std::optional<Plan> plan_frame(const GifCanvas* previous, const GifCanvas& current, int width, const Rect& rect,
                               const GifColours& global, bool transparent, bool allow_global = true) {
  auto needed_at = [&](std::size_t i) { return !transparent || !previous || (*previous)[i] != current[i]; };
  // The colours the frame must show.
  std::unordered_set<u32> colours;
  colours.reserve(512);
  u32 last = 0;
  bool have_last = false;
  for (int y = rect.y; y < rect.y + rect.h; ++y)
    for (int x = rect.x; x < rect.x + rect.w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      if (!needed_at(i)) continue;
      if (have_last && current[i] == last) continue;
      last = current[i];
      have_last = true;
      colours.insert(last);
    }

  Plan plan;
  plan.rect = rect;
  std::unordered_map<u32, u8> entry;
  entry.reserve(512);
  for (int e = 255; e >= 0; --e) entry[global[static_cast<std::size_t>(e)]] = static_cast<u8>(e);
  std::array<bool, 256> used{};
  bool global_fits = allow_global;
  for (u32 c : colours) {
    auto it = entry.find(c);
    if (it == entry.end()) {
      global_fits = false;
      break;
    }
    used[it->second] = true;
  }
  if (global_fits && transparent) {
    const auto free_entry = std::find(used.begin(), used.end(), false);
    if (free_entry == used.end())
      global_fits = false;
    else
      plan.transparent = static_cast<int>(free_entry - used.begin());
  }
  if (!global_fits) {
    std::vector<u32> sorted(colours.begin(), colours.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t entries = sorted.size() + (transparent ? 1 : 0);
    if (entries > 256) return std::nullopt;
    entry.clear();
    for (std::size_t e = 0; e < sorted.size(); ++e) entry[sorted[e]] = static_cast<u8>(e);
    std::size_t size = 2;
    while (size < entries) size *= 2;
    plan.local = std::move(sorted);
    if (transparent) plan.transparent = static_cast<int>(plan.local.size());
    plan.local.resize(size, 0);
  }

  const std::size_t n = static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h);
  plan.pixels.resize(n);
  plan.free.assign(n, 0);
  u8* out = plan.pixels.data();
  u8* free = plan.free.data();
  last = 0;
  have_last = false;
  int last_entry = 0;
  for (int y = rect.y; y < rect.y + rect.h; ++y)
    for (int x = rect.x; x < rect.x + rect.w; ++x, ++out, ++free) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      if (!have_last || current[i] != last) {
        last = current[i];
        have_last = true;
        auto it = entry.find(last);
        last_entry = it == entry.end() ? plan.transparent : it->second;
      }
      *out = static_cast<u8>(last_entry);
      *free = !needed_at(i);
    }
  return plan;
}

// ---- LZW ----

// The GIF's LZW coder with a choice where a pixel is free: of its two
// entries it takes the one that continues the string being matched, so
// unchanged pixels join the runs of whatever surrounds them. Codes grow
// and the table starts over as giflib's coder does.
class Lzw {
 public:
  // Appends the image data (code size, sub-blocks, terminator) for `n`
  // pixels to `out`.
  void code(const u8* pixels, const u8* free, std::size_t n, std::size_t row, int transparent, int min_code_size, std::vector<u8>& out) {
    out_ = &out;
    row_ = row;
    chosen_.resize(n);
    acc_ = 0;
    bits_ = 0;
    out.push_back(static_cast<u8>(min_code_size));
    block_start_ = out.size();
    out.push_back(0);
    min_code_size_ = min_code_size;
    clear_ = 1 << min_code_size;
    end_code_ = clear_ + 1;
    restart();
    put(clear_);
    const int mode = mode_;
    if (mode == 9) {
      const std::size_t L = L_;
      prefer_.assign(n, 0);
      for (std::size_t r0 = 0; r0 < n; r0 += row) {
        std::size_t x = 0;
        while (x < row) {
          if (!free[r0 + x]) { ++x; continue; }
          std::size_t e = x;
          while (e < row && free[r0 + e]) ++e;
          if (x > 0 && e < row && e - x <= L) std::fill(prefer_.begin() + (r0 + x), prefer_.begin() + (r0 + e), 1);
          x = e;
        }
      }
    }
    if (mode == 3 || mode == 4) {
      pixels_ = pixels; free_ = free; n_ = n; transparent_ = transparent;
      budget0_ = getenv("AG_BUDGET") ? atoi(getenv("AG_BUDGET")) : 64;
      t_first_ = mode == 4;
      int prev = -1;
      std::size_t i = 0;
      while (i < n) {
        search(i);
        if (prev >= 0) insert(key_of(prev, best_first_), next_code_++);
        put(best_code_);
        i += static_cast<std::size_t>(best_len_);
        prev = best_code_;
        if (next_code_ >= kMaxCode && i < n) {
          put(clear_);
          restart();
          prev = -1;
        }
      }
    } else {
    int current = -1;
    int last_symbol = -1;
    for (std::size_t i = 0; i < n; ++i) {
      // The pixel's entries, the one most likely to continue first.
      int first = pixels[i], second = -1;
      if (free[i] && transparent >= 0 && first != transparent) {
        second = transparent;
        if (mode == 0) { first = transparent; second = -1; }
        else if (mode == 1) { if (last_symbol != first) std::swap(first, second); }
        else if (mode == 7) { std::swap(first, second); }
        else if (mode == 9) { if (!prefer_[i]) std::swap(first, second); }
        else if (mode == 8) { if (last_symbol != first || !free[i - 1]) std::swap(first, second); }
        else if (mode == 2) { if (last_symbol == transparent) std::swap(first, second); }
        else if (mode == 5) {
          const int above = i >= row_ ? chosen_[i - row_] : -1;
          if (last_symbol == first) {} else if (last_symbol == transparent) std::swap(first, second);
          else if (above == first) {} else std::swap(first, second);
        }
      }
      if (current < 0) {
        current = first;
        last_symbol = first;
        chosen_[i] = static_cast<u8>(first);
        continue;
      }
      int next = find(current, first);
      int symbol = first;
      if (next < 0 && second >= 0) {
        next = find(current, second);
        symbol = second;
      }
      if (next >= 0) {
        current = next;
        last_symbol = symbol;
        chosen_[i] = static_cast<u8>(symbol);
        continue;
      }
      if (mode == 6 && second >= 0 && i + 1 < n) {
        const int a = pixels[i + 1];
        if (find(first, a) < 0 && (!free[i + 1] || find(first, transparent) < 0) &&
            (find(second, a) >= 0 || (free[i + 1] && find(second, transparent) >= 0)))
          std::swap(first, second);
      }
      put(current);
      const u32 key = key_of(current, first);
      current = first;
      last_symbol = first;
      chosen_[i] = static_cast<u8>(first);
      static const int cmode = getenv("AG_CLEAR") ? atoi(getenv("AG_CLEAR")) : 0;
      static const std::size_t W = getenv("AG_W") ? atoi(getenv("AG_W")) : 4096;
      static const double thresh = getenv("AG_T") ? atof(getenv("AG_T")) : 1.0;
      static const int maxc = getenv("AG_MAX") ? atoi(getenv("AG_MAX")) : kMaxCode;
      if (next_code_ >= maxc) {
        if (cmode == 0) {
          put(clear_);
          restart();
        } else if (cmode == 2) {
          if (!frozen_) {
            frozen_ = true; win_start_ = i; win_bits_ = total_bits_; prev_rate_ = -1;
          } else if (i - win_start_ >= W) {
            const double rate = double(total_bits_ - win_bits_) / double(i - win_start_);
            if (prev_rate_ >= 0 && rate > prev_rate_ * thresh) { put(clear_); restart(); }
            else { prev_rate_ = rate; win_start_ = i; win_bits_ = total_bits_; }
          }
        }
      } else {
        insert(key, next_code_++);
      }
    }
    if (current >= 0) put(current);
    }
    put(end_code_);
    if (bits_ > 0) byte(static_cast<u8>(acc_));
    if (out.back() == 0 && out.size() == block_start_ + 1)
      out.pop_back();  // no open sub-block
    else
      out[block_start_] = static_cast<u8>(out.size() - block_start_ - 1);
    out.push_back(0);
  }

 private:
  // The longest string of the table the pixels from i can show.
  void search(std::size_t i) {
    best_len_ = 0;
    budget_ = budget0_;
    int a = pixels_[i], b = (free_[i] && transparent_ >= 0 && a != transparent_) ? transparent_ : -1;
    if (t_first_ && b >= 0) std::swap(a, b);
    for (int s : {a, b}) {
      if (s < 0) continue;
      first_ = s;
      dfs(s, i + 1, 1);
    }
  }
  void dfs(int node, std::size_t j, int len) {
    if (len > best_len_) {
      best_len_ = len;
      best_code_ = node;
      best_first_ = first_;
    }
    if (j >= n_) return;
    int a = pixels_[j], b = (free_[j] && transparent_ >= 0 && a != transparent_) ? transparent_ : -1;
    if (t_first_ && b >= 0) std::swap(a, b);
    for (int s : {a, b}) {
      if (s < 0 || budget_ <= 0) continue;
      --budget_;
      const int child = find(node, s);
      if (child >= 0) dfs(child, j + 1, len + 1);
    }
  }
  public: int mode_ = 1; std::size_t L_ = 4; private:
  std::size_t row_ = 1;
  bool frozen_ = false;
  std::size_t win_start_ = 0;
  u64 win_bits_ = 0, total_bits_ = 0;
  double prev_rate_ = -1;
  std::vector<u8> chosen_;
  std::vector<u8> prefer_;
  const u8* pixels_ = nullptr;
  const u8* free_ = nullptr;
  std::size_t n_ = 0;
  int transparent_ = -1;
  int budget_ = 0, budget0_ = 64;
  bool t_first_ = false;
  int first_ = 0, best_len_ = 0, best_code_ = 0, best_first_ = 0;

  static constexpr int kMaxCode = 4095;
  static constexpr std::size_t kSlots = 8192;  // twice the codes: short probes

  static u32 key_of(int prefix, int symbol) { return (static_cast<u32>(prefix) << 8 | static_cast<u32>(symbol)) + 1; }
  static std::size_t slot_of(u32 key) { return (key * 2654435761u) >> (32 - 13); }

  void restart() {
    frozen_ = false;
    keys_.fill(0);
    next_code_ = end_code_ + 1;
    width_ = min_code_size_ + 1;
    limit_ = 1 << width_;
  }
  int find(int prefix, int symbol) const {
    const u32 key = key_of(prefix, symbol);
    for (std::size_t s = slot_of(key);; s = (s + 1) & (kSlots - 1)) {
      if (keys_[s] == key) return codes_[s];
      if (keys_[s] == 0) return -1;
    }
  }
  void insert(u32 key, int code) {
    std::size_t s = slot_of(key);
    while (keys_[s] != 0) s = (s + 1) & (kSlots - 1);
    keys_[s] = key;
    codes_[s] = static_cast<u16>(code);
  }
  void put(int code) {
    acc_ |= static_cast<u64>(code) << bits_;
    bits_ += width_;
    total_bits_ += static_cast<u64>(width_);
    while (bits_ >= 8) {
      byte(static_cast<u8>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
    if (next_code_ >= limit_ && code <= kMaxCode) limit_ = 1 << ++width_;
  }
  void byte(u8 b) {
    std::vector<u8>& out = *out_;
    out.push_back(b);
    if (out.size() - block_start_ - 1 == 255) {
      out[block_start_] = 255;
      block_start_ = out.size();
      out.push_back(0);
    }
  }

  std::array<u32, kSlots> keys_{};
  std::array<u16, kSlots> codes_{};
  std::vector<u8>* out_ = nullptr;
  std::size_t block_start_ = 0;  // the length byte of the open sub-block
  int min_code_size_ = 2, clear_ = 4, end_code_ = 5;
  int next_code_ = 6, width_ = 3, limit_ = 8;
  u64 acc_ = 0;
  int bits_ = 0;
};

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

std::vector<u8> code_frame(const Plan& plan, int delay, int mode = 1) {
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
  const int bits = plan.local.empty() ? 8 : table_bits(plan.local.size());
  out.push_back(plan.local.empty() ? 0 : static_cast<u8>(0x80 | (bits - 1)));
  put_colours(out, plan.local.data(), plan.local.size());
  thread_local Lzw lzw;
  lzw.mode_ = mode >= 10 ? 9 : mode;
  lzw.L_ = mode >= 10 ? std::size_t{1} << (mode - 10) : 4;
  lzw.code(plan.pixels.data(), plan.free.data(), plan.pixels.size(), static_cast<std::size_t>(plan.rect.w), plan.transparent, std::max(2, bits), out);
  return out;
}

}  // namespace

void gif_canvas(const PictureLayout& layout, const ScanlineImage& lines, const GifColours& dac, GifCanvas& out) {
  auto palette = std::make_unique<PaletteImage>();
  const bool bars = layout.picture() != PictureRect{0, 0, layout.width(), layout.height()};
  palette_image(dac, lines, bars, *palette);
  std::vector<u8> indices(static_cast<std::size_t>(layout.width()) * static_cast<std::size_t>(layout.height()));
  layout.scale<u8>(palette->indices, indices.data(), layout.width(), palette->black);
  out.resize(indices.size());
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
  std::vector<u8> best = code_frame(*plan_frame(previous, current, width, rect, global, false), delay);
  if (previous)
    if (auto plan = plan_frame(previous, current, width, rect, global, true)) {
      static const std::string modes = getenv("AG_MODES") ? getenv("AG_MODES") : "1";
      for (char m : modes) {
        std::vector<u8> coded = code_frame(*plan, delay, m >= 'a' ? 10 + (m - 'a') : m - '0');
        if (coded.size() < best.size()) best = std::move(coded);
      }
    }
  if (getenv("AG_TRY_LOCAL")) for (bool t : {false, true}) if (previous || !t)
    if (auto plan = plan_frame(previous, current, width, rect, global, t, false)) {
      static const std::string modes = getenv("AG_MODES") ? getenv("AG_MODES") : "1";
      for (char m : modes) {
        std::vector<u8> coded = code_frame(*plan, delay, m >= 'a' ? 10 + (m - 'a') : m - '0');
        if (coded.size() < best.size()) best = std::move(coded);
        if (!t) break;
      }
    }
  return best;
}

}  // namespace ag
