#include "record/gif_frame.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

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
  std::size_t entries = 256;  // the entries the pixels reach, a power of two: the codes start one bit wider
  std::vector<u8> pixels;  // rect.w x rect.h entries
  // Per pixel, 1 where it is unchanged: the transparent entry shows it as
  // well as `pixels` does, and the coder may take either.
  std::vector<u8> free;
};

enum class Table { Global, Local };

// Colours to entries, for the few hundred colours of a frame: open
// addressing in a table four times as large.
class ColourMap {
 public:
  static constexpr std::size_t kMost = 512;
  // Gives `c` the entry `e` unless it has one; false when it holds kMost
  // colours already.
  bool add(u32 c, int e) {
    for (std::size_t s = slot_of(c);; s = (s + 1) & (kSlots - 1)) {
      if (entries_[s] < 0) {
        if (colours_.size() >= kMost) return false;
        keys_[s] = c;
        entries_[s] = static_cast<i16>(e);
        colours_.push_back(c);
        return true;
      }
      if (keys_[s] == c) return true;
    }
  }
  // The entry of `c`, or -1.
  int find(u32 c) const {
    for (std::size_t s = slot_of(c);; s = (s + 1) & (kSlots - 1)) {
      if (entries_[s] < 0) return -1;
      if (keys_[s] == c) return entries_[s];
    }
  }
  // The colours, in the order they were added.
  const std::vector<u32>& colours() const { return colours_; }

 private:
  static constexpr std::size_t kSlots = 4 * kMost;
  static std::size_t slot_of(u32 c) { return (c * 2654435761u) >> (32 - 11); }
  std::array<u32, kSlots> keys_{};
  std::array<i16, kSlots> entries_ = [] {
    std::array<i16, kSlots> a{};
    a.fill(-1);
    return a;
  }();
  std::vector<u32> colours_;
};
static_assert(std::size_t{1} << 11 == 4 * ColourMap::kMost);

// Plans the frame with unchanged pixels transparent (`transparent`) or not,
// in the global table or a local one of just the colours it needs; empty
// when the table cannot hold them (with a transparent entry).
std::optional<Plan> plan_frame(const GifCanvas* previous, const GifCanvas& current, int width, const Rect& rect,
                               const GifColours& global, bool transparent, Table table) {
  auto index = [&](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x); };
  auto needed_at = [&](std::size_t i) { return !transparent || !previous || (*previous)[i] != current[i]; };
  // The colours the frame must show; neighbours mostly agree.
  auto needed = std::make_unique<ColourMap>();
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    bool have_last = false;
    u32 last = 0;
    for (int x = rect.x; x < rect.x + rect.w; ++x) {
      const std::size_t i = index(x, y);
      if (!needed_at(i) || (have_last && current[i] == last)) continue;
      last = current[i];
      have_last = true;
      // More colours than any table holds.
      if (!needed->add(last, 0)) return std::nullopt;
    }
  }
  const std::vector<u32>& colours = needed->colours();

  Plan plan;
  plan.rect = rect;
  auto entry = std::make_unique<ColourMap>();
  if (table == Table::Global) {
    // The first entry of a colour, as palette_image() gives it.
    for (int e = 0; e < 256; ++e) entry->add(global[static_cast<std::size_t>(e)], e);
    std::array<bool, 256> used{};
    for (u32 c : colours) {
      const int e = entry->find(c);
      if (e < 0) return std::nullopt;
      used[static_cast<std::size_t>(e)] = true;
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
  } else {
    std::vector<u32> sorted(colours.begin(), colours.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t entries = sorted.size() + (transparent ? 1 : 0);
    if (entries > 256) return std::nullopt;
    for (std::size_t e = 0; e < sorted.size(); ++e) entry->add(sorted[e], static_cast<int>(e));
    std::size_t size = 2;
    while (size < entries) size *= 2;
    plan.local = std::move(sorted);
    if (transparent) plan.transparent = static_cast<int>(plan.local.size());
    plan.local.resize(size, 0);
    plan.entries = size;
  }

  const std::size_t n = static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h);
  plan.pixels.resize(n);
  plan.free.assign(n, 0);
  u8* out = plan.pixels.data();
  u8* free = plan.free.data();
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    bool have_last = false;
    u32 last = 0;
    int last_entry = 0;
    for (int x = rect.x; x < rect.x + rect.w; ++x, ++out, ++free) {
      const std::size_t i = index(x, y);
      *free = !needed_at(i);
      if (!have_last || current[i] != last) {
        last = current[i];
        have_last = true;
        const int e = entry->find(last);
        // A colour only unchanged pixels have need not be in the table, nor
        // among the entries the codes reach.
        last_entry = e < 0 || static_cast<std::size_t>(e) >= plan.entries ? plan.transparent : e;
      }
      *out = static_cast<u8>(last_entry);
    }
  }
  return plan;
}

// Which entry a free pixel takes first, when both continue the string being
// matched (the other is tried when the first does not).
enum class FreePixels {
  // Its own colour within short gaps between changed pixels of a row, so
  // that they join the runs around them; else transparent, for long runs
  // of unchanged pixels.
  ColourInShortGaps,
  // Whatever the pixel before it took.
  FollowThePixelBefore,
};

// ---- LZW ----

// The GIF's LZW coder (variable code width up to 12 bits, a clear code when
// the table is full) with a choice where a pixel is free: of its two
// entries it takes the one that continues the string being matched. The
// decoder learns one string per code whatever strings the coder picks, so
// the coder may take a string shorter than the longest (looking ahead).
// A clear later than the table's filling (keeping the full table while it
// still codes well) or earlier never paid on the show: its pictures move
// on faster than a table of 4096 strings ages.
class Lzw {
 public:
  // Appends the image data (code size, sub-blocks, terminator) of `plan`
  // to `out`; false, stopping part-way, once `out` grows past `most`
  // bytes (a way of coding that has lost already need not be finished).
  bool code(const Plan& plan, FreePixels policy, int min_code_size, int lookahead, std::vector<u8>& out,
            std::size_t most = SIZE_MAX) {
    // Compiled apart: the greedy parse's loop carries nothing of the
    // look-ahead's.
    return lookahead > 0 ? code_as<true>(plan, policy, min_code_size, lookahead, out, most)
                         : code_as<false>(plan, policy, min_code_size, 0, out, most);
  }

 private:
  template <bool kLook>
  bool code_as(const Plan& plan, FreePixels policy, int min_code_size, int lookahead, std::vector<u8>& out,
               std::size_t most) {
    pixels_ = plan.pixels.data();
    free_ = plan.free.data();
    n_ = plan.pixels.size();
    transparent_ = plan.transparent;
    policy_ = policy;
    out_ = &out;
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
    if (policy == FreePixels::ColourInShortGaps) mark_short_gaps(free_, n_, static_cast<std::size_t>(plan.rect.w));

    // Each string is the longest the table holds from where the last one
    // ended (greedy), or, looking `lookahead` lengths shorter, the one
    // after which the next string reaches furthest: a shorter string now
    // can leave a much longer one next.
    if (kLook) {
      probes_.assign(n_, Probe{});
      learned_keys_.clear();
      learned_ = 0;
    }
    // Looking ahead, the longest string from a pixel is its probe, mostly
    // found already while looking ahead from the string before; its
    // shorter lengths are its prefixes in the table.
    std::size_t p = 0;
    int end = 0;  // looking ahead: the code of the longest string
    auto longest = [&](int last_symbol) {
      if (!kLook) return walk(p, last_symbol, path_);
      const std::size_t l = probe(p, last_symbol);
      if (l > 0) end = probes_[p].end;
      return l;
    };
    std::size_t length = longest(-1);
    // The code of the string of `l` pixels from p, and the entry its last
    // pixel took.
    auto code_of = [&](std::size_t l) {
      if (!kLook) return path_.codes[l - 1];
      int c = end;
      for (std::size_t k = l; k < length; ++k) c = parent_[static_cast<std::size_t>(c)];
      return c;
    };
    auto symbol_of = [&](std::size_t l) {
      return !kLook ? path_.symbols[l - 1] : static_cast<int>(suffix_[static_cast<std::size_t>(code_of(l))]);
    };
    while (length > 0) {
      std::size_t chosen = length;
      if (kLook && length > 1 && p + length < n_) {
        // How far `kSteps` strings reach after a first one of length l.
        auto reach_after = [&](std::size_t l) {
          std::size_t r = l;
          int last = symbol_of(l);
          for (int step = 0; step < kSteps; ++step) {
            const std::size_t m = probe(p + r, last);
            if (m == 0) break;
            r += m;
          }
          return r;
        };
        std::size_t furthest = reach_after(length);
        const std::size_t shortest = length > static_cast<std::size_t>(lookahead) ? length - static_cast<std::size_t>(lookahead) : 1;
        for (std::size_t l = length - 1; l >= shortest; --l) {
          const std::size_t reach = reach_after(l);
          if (reach > furthest) {
            furthest = reach;
            chosen = l;
          }
        }
      }
      const int code = code_of(chosen);
      const int last_symbol = symbol_of(chosen);
      put(code);
      if (out.size() > most) return false;
      p += chosen;
      if (p >= n_) break;
      // The next string begins with the entry this pixel tries first: the
      // table learns this string and it, as the decoder's does.
      if (next_code_ >= kMaxCode) {
        put(clear_);
        restart();
        if (kLook) learned_keys_.push_back(0);
      } else {
        const int symbol = entries_at(p, last_symbol).first;
        const u32 key = key_of(code, symbol);
        parent_[static_cast<std::size_t>(next_code_)] = static_cast<u16>(code);
        suffix_[static_cast<std::size_t>(next_code_)] = static_cast<u8>(symbol);
        insert(key, next_code_++);
        if (kLook) learned_keys_.push_back(key);
      }
      learned_ = static_cast<u32>(learned_keys_.size());
      length = longest(last_symbol);
    }
    put(end_code_);
    if (bits_ > 0) byte(static_cast<u8>(acc_));
    if (out.size() == block_start_ + 1)
      out.pop_back();  // no open sub-block
    else
      out[block_start_] = static_cast<u8>(out.size() - block_start_ - 1);
    out.push_back(0);
    return out.size() <= most;
  }

 private:
  // Per pixel, the longest string from it as last probed.
  struct Probe {
    u32 learned = 0;  // learned_ when it was the longest
    u16 length = 0;   // 0: not probed
    u16 end = 0;      // its code
    i16 last_before = 0, last = 0;
    bool second_taken = false;  // a pixel of it took its second entry
  };

  // A string of the table from some pixel on: per pixel of it, the code of
  // the string up to there and the entry the pixel took.
  struct Path {
    std::array<int, 4097> codes;
    std::array<int, 4097> symbols;
  };

  // The entries pixel `i` may take, the one to try first first (second:
  // -1 when it has one); `last_symbol` is the entry of the pixel before.
  struct Entries {
    int first, second;
  };
  Entries entries_at(std::size_t i, int last_symbol) const {
    int first = pixels_[i], second = -1;
    if (free_[i] && transparent_ >= 0 && first != transparent_) {
      second = transparent_;
      const bool colour_first = policy_ == FreePixels::ColourInShortGaps ? short_gap_[i] != 0 : last_symbol == first;
      if (!colour_first) std::swap(first, second);
    }
    return {first, second};
  }

  // The longest string of the table from pixel `p` on (each pixel taking
  // the entry that continues it, the first one where both do): its length
  // (0 past the end), and its codes and entries in `path`.
  std::size_t walk(std::size_t p, int last_symbol, Path& path) const {
    if (p >= n_) return 0;
    int code = entries_at(p, last_symbol).first;
    path.codes[0] = path.symbols[0] = code;
    std::size_t length = 1;
    for (std::size_t i = p + 1; i < n_; ++i) {
      const Entries e = entries_at(i, path.symbols[length - 1]);
      int next = find(code, e.first);
      int symbol = e.first;
      if (next < 0 && e.second >= 0) {
        next = find(code, e.second);
        symbol = e.second;
      }
      if (next < 0) break;
      code = next;
      path.codes[length] = code;
      path.symbols[length] = symbol;
      ++length;
    }
    return length;
  }

  // The length of the longest string from pixel `p` on, updating `last`
  // to the entry its last pixel took, as walk() finds it. For looking
  // ahead: the lengths tried for one string mostly lead to the same pixels
  // a string or two on, so what is found there is kept until the table
  // changes.
  std::size_t probe(std::size_t p, int& last) {
    if (p >= n_) return 0;
    Probe& known = probes_[p];
    if (known.length == 0 || known.last_before != last || !still_holds(p, known)) {
      known.last_before = static_cast<i16>(last);
      int code = entries_at(p, last).first;
      int symbol = code;
      bool second_taken = false;
      std::size_t length = 1;
      for (std::size_t i = p + 1; i < n_; ++i, ++length) {
        const Entries e = entries_at(i, symbol);
        int next = find(code, e.first);
        if (next >= 0) {
          symbol = e.first;
        } else if (e.second >= 0 && (next = find(code, e.second)) >= 0) {
          symbol = e.second;
          second_taken = true;
        } else {
          break;
        }
        code = next;
      }
      known.length = static_cast<u16>(length);
      known.last = static_cast<i16>(symbol);
      known.end = static_cast<u16>(code);
      known.second_taken = second_taken;
      known.learned = learned_;
    }
    last = known.last;
    return known.length;
  }

  // Whether the string probed from pixel `p` is still the longest: the
  // table has learned strings since, but none that continues it. A string
  // learned can only lengthen a walk where it stopped (at its end, by the
  // next pixel's entry), or change a pixel's choice where the entry tried
  // first did not continue (then it is walked again whatever was learned).
  bool still_holds(std::size_t p, Probe& known) {
    if (known.learned == learned_) return true;
    if (known.second_taken || learned_ - known.learned > kLearnedChecked) return false;
    const std::size_t after = p + known.length;
    for (u32 l = known.learned; l < learned_; ++l) {
      const u32 key = learned_keys_[l];
      if (key == 0) return false;  // a clear
      if (static_cast<int>((key - 1) >> 8) != known.end || after >= n_) continue;
      const Entries e = entries_at(after, known.last);
      const int symbol = static_cast<int>((key - 1) & 255);
      if (symbol == e.first || symbol == e.second) return false;
    }
    known.learned = learned_;
    return true;
  }

  // Gaps of free pixels up to kShortGap long with changed pixels on both
  // sides in the same row.
  static constexpr std::size_t kShortGap = 4;
  void mark_short_gaps(const u8* free, std::size_t n, std::size_t row) {
    short_gap_.assign(n, 0);
    for (std::size_t r0 = 0; r0 < n; r0 += row) {
      std::size_t x = 0;
      while (x < row) {
        if (!free[r0 + x]) {
          ++x;
          continue;
        }
        std::size_t e = x;
        while (e < row && free[r0 + e]) ++e;
        if (x > 0 && e < row && e - x <= kShortGap)
          std::fill(short_gap_.begin() + static_cast<std::ptrdiff_t>(r0 + x),
                    short_gap_.begin() + static_cast<std::ptrdiff_t>(r0 + e), 1);
        x = e;
      }
    }
  }

  static constexpr int kMaxCode = 4095;
  static constexpr std::size_t kSlots = 8192;  // twice the codes: short probes

  static u32 key_of(int prefix, int symbol) { return (static_cast<u32>(prefix) << 8 | static_cast<u32>(symbol)) + 1; }
  static std::size_t slot_of(u32 key) { return (key * 2654435761u) >> (32 - 13); }

  void restart() {
    keys_.fill(0);
    next_code_ = end_code_ + 1;
    for (int c = 0; c < clear_; ++c) suffix_[static_cast<std::size_t>(c)] = static_cast<u8>(c);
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
  // Writes a code at the current width; the width grows once the next code
  // to be made no longer fits it, as the decoder's does.
  void put(int code) {
    acc_ |= static_cast<u64>(code) << bits_;
    bits_ += width_;
    while (bits_ >= 8) {
      byte(static_cast<u8>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
    if (next_code_ >= limit_ && width_ < 12) limit_ = 1 << ++width_;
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
  // Per code, the code of its string less the last pixel, and that
  // pixel's entry.
  std::array<u16, kMaxCode + 1> parent_{};
  std::array<u8, kMaxCode + 1> suffix_{};
  std::vector<u8> short_gap_;
  std::vector<u8>* out_ = nullptr;
  std::size_t block_start_ = 0;  // the length byte of the open sub-block
  int min_code_size_ = 2, clear_ = 4, end_code_ = 5;
  int next_code_ = 6, width_ = 3, limit_ = 8;
  u64 acc_ = 0;
  int bits_ = 0;
  const u8* pixels_ = nullptr;
  const u8* free_ = nullptr;
  std::size_t n_ = 0;
  int transparent_ = -1;
  FreePixels policy_ = FreePixels::ColourInShortGaps;
  Path path_;
  std::vector<Probe> probes_;
  // The keys the table learned, in order (0: a clear), and their count.
  std::vector<u32> learned_keys_;
  u32 learned_ = 0;
  // A probe this many strings old is walked again rather than checked.
  static constexpr u32 kLearnedChecked = 64;
  // How many strings after the first the look-ahead measures.
  static constexpr int kSteps = 8;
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

// Frames of this many rows and more choose their way of coding on a
// sample: bands of kSampleBand rows, one in kSampleEvery. The ways compare
// on it almost as on the whole frame (on the show 0.1 % larger files than
// choosing on whole frames, one in four rows 0.3 %), at half the work.
constexpr int kSampleBand = 8, kSampleEvery = 2;
constexpr int kSampledFrom = 4 * kSampleBand * kSampleEvery;

Plan sample_of(const Plan& plan) {
  Plan s;
  s.rect = plan.rect;
  s.local = plan.local;
  s.transparent = plan.transparent;
  s.entries = plan.entries;
  const std::size_t w = static_cast<std::size_t>(plan.rect.w);
  int rows = 0;
  for (int y = 0; y < plan.rect.h; ++y) {
    if ((y / kSampleBand) % kSampleEvery != 0) continue;
    const std::size_t at = static_cast<std::size_t>(y) * w;
    s.pixels.insert(s.pixels.end(), plan.pixels.begin() + static_cast<std::ptrdiff_t>(at),
                    plan.pixels.begin() + static_cast<std::ptrdiff_t>(at + w));
    s.free.insert(s.free.end(), plan.free.begin() + static_cast<std::ptrdiff_t>(at),
                  plan.free.begin() + static_cast<std::ptrdiff_t>(at + w));
    ++rows;
  }
  s.rect.h = rows;
  return s;
}

// How many lengths shorter than the longest the look-ahead parse tries
// (Lzw::kSteps says how far it looks): on the show's pictures two
// lengths and eight strings take 2 % off the greedy parse.
constexpr int kLookahead = 2;

// The frame's bytes, or empty once they grow past `most`.
std::vector<u8> code_frame(const Plan& plan, int delay, FreePixels policy, int lookahead = 0,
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
  // Its own coder (48 KB of table): a thread_local one in this module is
  // reached through a look-up on every use.
  // Not value-initialised: its tables are filled where they are used, and
  // zeroing them first cost as much as coding a small frame.
  std::unique_ptr<Lzw> lzw(new Lzw);
  if (!lzw->code(plan, policy, std::max(2, bits), lookahead, out, most)) return {};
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
  auto consider = [&](std::optional<Plan>& plan, int rank, bool transparent) {
    if (!plan) return;
    const Plan sample = sampled ? sample_of(*plan) : Plan{};
    bool won = false;
    for (FreePixels policy : {FreePixels::ColourInShortGaps, FreePixels::FollowThePixelBefore}) {
      const int r = rank + (policy == FreePixels::FollowThePixelBefore ? 1 : 0);
      // A way of equal size ranked after the best loses too.
      const std::size_t most = best_rank < 0 ? SIZE_MAX : r < best_rank ? best_size : best_size - 1;
      std::vector<u8> coded = code_frame(sampled ? sample : *plan, delay, policy, 0, most);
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
    auto in_global = plan_frame(previous, current, width, rect, global, true, Table::Global);
    auto in_local = plan_frame(previous, current, width, rect, global, true, Table::Local);
    const bool local = local_worth(in_local, in_global);
    consider(in_global, 2, true);
    if (local) consider(in_local, 4, true);
  }
  {
    auto in_global = plan_frame(previous, current, width, rect, global, false, Table::Global);
    auto in_local = plan_frame(previous, current, width, rect, global, false, Table::Local);
    const bool local = local_worth(in_local, in_global);
    consider(in_global, 0, false);
    if (local) consider(in_local, 1, false);
  }
  // The winner, parsed looking ahead (slower, and mostly smaller than the
  // greedy parse).
  std::vector<u8> coded = code_frame(*best_plan, delay, best_policy, kLookahead);
  if (best.empty() || coded.size() < best.size()) best = std::move(coded);
  return best;
}

}  // namespace ag
