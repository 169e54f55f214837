#include "record/gif_lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace ag {

namespace {

constexpr int kMaxCode = 4095;

// Per pixel, the longest string from it as last probed (looking ahead).
struct Probe {
  u32 learned = 0;  // the table's count of strings learned when it was the longest
  u16 length = 0;   // 0: not probed
  u16 end = 0;      // its code
  i16 last_before = 0;     // the symbol of the pixel before it
  u8 last = 0;             // the symbol its last pixel took
  u8 second_taken = 0;     // a pixel of it took its second entry
};

// Per length tried for the string looked ahead from, the strings after it.
struct Chain {
  std::array<u32, kGifLookaheadStrings + 1> reach;  // after each string, how far from the string's start
  std::array<i16, kGifLookaheadStrings + 1> last;   // and the symbol of the pixel before
  std::size_t steps = 0;                            // strings measured
  bool ended = false;                               // the last reaches the end of the pixels
};

}  // namespace

// The table is a direct one: per code a row of children, one per symbol.
// A frame's pixels take few of the 256 entries, so the entries it uses are
// numbered densely first (its symbols) and a row is as long as they need:
// a step of a walk is one load, where a hash of (code, entry) took a
// multiply and a probe (and, measured on the show, 8 % more time). Rows
// are cleared a few ahead of the codes being made, so a clear costs the
// rows of the single pixels only.
struct GifLzw::State {
  // Per pixel, as symbols: the entry tried first and the other one (the
  // same where it has none). Following the pixel before, `first` is the
  // colour's and `other` the transparent one, swapped where the pixel
  // before did not take the colour. Where the pixels are their own first
  // choices, first_of points at them instead.
  std::vector<u8> first, other;
  const u8* first_of = nullptr;   // `first`, or the pixels where they are it
  const u8* second_of = nullptr;  // `other`, or the first choices where no pixel has two
  // Per pixel, how many pixels from it on have the same first symbol (at
  // most 65535).
  std::vector<u16> same_after;
  std::array<u16, 256> entry_of{};  // per symbol, its entry: the code of the single pixel
  int symbols = 1;
  int shift = 0;           // rows of 1 << shift
  std::vector<u16> child;  // (code << shift) + symbol: the code of that string, 0 none
  std::array<u16, kMaxCode + 1> parent{};
  std::array<u8, kMaxCode + 1> suffix{};  // per code, the symbol of its last pixel
  // Most of a walk's steps go down runs of one symbol, in strings of that
  // symbol alone (transparent runs, flat colours): per code, k where its
  // string is one symbol k times, else 0; per symbol, the codes of it 1, 2,
  // ... times, as long as the table holds. A walk in such a string at the
  // start of a run goes to the end of the run, or as far as the table
  // holds, in one step.
  std::array<u16, kMaxCode + 1> run_length{};
  std::array<std::vector<u16>, 256> runs;
  std::vector<Probe> probes;
  std::array<Chain, kGifLookaheadLengths + 1> chains;

  std::size_t n = 0;
  int clear = 4, end_code = 5, min_code_size = 2;
  int next_code = 6, width = 3, limit = 8;
  int cleared_rows = 6;  // the rows of codes from next_code up to this one are empty
  // How many strings the table learned (a clear counts as one), and the
  // count after the last clear: probes older than it are of a table gone.
  u32 learned = 0, cleared_at = 0;  // from the coder's start

  std::vector<u8>* out = nullptr;
  std::size_t block_start = 0;  // the length byte of the open sub-block
  u64 acc = 0;
  int bits = 0;

  void prepare(const GifLzwPixels& in, FreePixels policy) {
    n = in.n;
    const std::size_t count = n;
    first.resize(count);
    const int t = in.transparent;
    const u8* px = in.pixels;
    const u8* fr = in.free;
    // The entries used, numbered in order; the transparent one among them
    // whether or not a pixel takes it.
    std::array<bool, 256> used{};
    if (in.entries)
      used = *in.entries;
    else
      for (std::size_t i = 0; i < count; ++i) used[px[i]] = true;
    if (t >= 0) used[static_cast<std::size_t>(t)] = true;
    std::array<u8, 256> symbol_of{};
    symbols = 0;
    for (int e = 0; e < 256; ++e)
      if (used[static_cast<std::size_t>(e)]) {
        symbol_of[static_cast<std::size_t>(e)] = static_cast<u8>(symbols);
        entry_of[static_cast<std::size_t>(symbols++)] = static_cast<u16>(e);
      }
    symbols = std::max(symbols, 1);
    shift = 0;
    while ((1 << shift) < symbols) ++shift;
    const std::size_t size = static_cast<std::size_t>(kMaxCode + 1) << shift;
    if (child.size() < size) child.resize(size);

    // Entries 0 to k - 1 (a local table's) are their own symbols: the
    // pixels are the first choices as they are, unless short gaps change
    // some.
    const bool own = entry_of[static_cast<std::size_t>(symbols - 1)] == symbols - 1;
    const bool gaps = t >= 0 && policy == FreePixels::ColourInShortGaps;
    u8* f = first.data();
    if (own && !gaps) {
      f = nullptr;
      first_of = px;
    } else if (own) {
      std::copy_n(px, count, f);
    } else {
      // Eight look-ups to a word: the compiler's own vector form of this
      // loop went through the stack and stalled on every store.
      std::size_t i = 0;
      for (; i + 8 <= count; i += 8) {
        u64 word = 0;
        for (int k = 0; k < 8; ++k) word |= static_cast<u64>(symbol_of[px[i + static_cast<std::size_t>(k)]]) << (8 * k);
        std::memcpy(f + i, &word, 8);
      }
      for (; i < count; ++i) f[i] = symbol_of[px[i]];
    }
    if (f) first_of = f;
    second_of = first_of;  // no pixel has two
    if (t >= 0) {
      // The colour's first and the transparent one second; following the
      // pixel before, the walk swaps them after a pixel that did not take
      // the colour.
      other.resize(count);
      u8* o = other.data();
      const u8 ts = symbol_of[static_cast<std::size_t>(t)];
      const u8 te = static_cast<u8>(t);
      const u8* fo = first_of;
      for (std::size_t i = 0; i < count; ++i) {
        // Without branches, so that it is done sixteen pixels at a time.
        const u8 two = static_cast<u8>(-static_cast<int>((fr[i] != 0) & (px[i] != te)));
        o[i] = static_cast<u8>((ts & two) | (fo[i] & ~two));
      }
      second_of = o;
      if (policy == FreePixels::ColourInShortGaps) {
        // A run of free pixels short between changed ones of a row takes
        // its colours first; else the transparent entry.
        for (std::size_t r0 = 0; r0 < count; r0 += in.row) {
          const std::size_t row = std::min(in.row, count - r0);
          const u8* line = fr + r0;
          for (std::size_t x = next_free(line, 0, row, true); x < row; x = next_free(line, x, row, true)) {
            const std::size_t e = next_free(line, x, row, false);
            if (!(x > 0 && e < row && e - x <= kGifShortGap))
              for (std::size_t j = r0 + x; j < r0 + e; ++j) std::swap(f[j], o[j]);
            x = e;
          }
        }
      }
    }
    count_runs();
  }

  // The first of `line`'s pixels from x on (up to `row`) that is free, or
  // not; eight at a time.
  static std::size_t next_free(const u8* line, std::size_t x, std::size_t row, bool free) {
    constexpr u64 kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    for (; x + 8 <= row; x += 8) {
      u64 w;
      std::memcpy(&w, line + x, 8);
      // Free: the lowest byte not 0; not free: the lowest byte 0.
      const u64 found = free ? w : (w - kOnes) & ~w & kHighs;
      if (found != 0) return x + static_cast<std::size_t>(std::countr_zero(found)) / 8;
    }
    while (x < row && (line[x] != 0) != free) ++x;
    return x;
  }

  // The end of the run of pixel i's first symbol, eight pixels at a time.
  std::size_t run_end(const u8* f, std::size_t i) const {
    const u64 all = 0x0101010101010101ull * f[i];
    std::size_t j = i + 1;
    for (; j + 8 <= n; j += 8) {
      u64 word;
      std::memcpy(&word, f + j, 8);
      if (const u64 differ = word ^ all; differ != 0) return j + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    }
    while (j < n && f[j] == f[i]) ++j;
    return j;
  }

  void count_runs() {
    same_after.resize(n);
    const u8* f = first_of;
    u16* r = same_after.data();
    for (std::size_t i = 0; i < n;) {
      const std::size_t j = run_end(f, i);
      const std::size_t length = j - i;
      std::size_t k = 0;
      for (; length - k > 65535; ++k) r[i + k] = 65535;
      const u16 rest = static_cast<u16>(length - k);
      for (u16 m = 0; m < rest; ++m) r[i + k + m] = static_cast<u16>(rest - m);
      i = j;
    }
  }

  void restart() {
    next_code = end_code + 1;
    cleared_rows = next_code;
    for (int s = 0; s < symbols; ++s) {
      const int code = entry_of[static_cast<std::size_t>(s)];
      std::fill_n(child.begin() + (static_cast<std::ptrdiff_t>(code) << shift), symbols, u16{0});
      suffix[static_cast<std::size_t>(code)] = static_cast<u8>(s);
      run_length[static_cast<std::size_t>(code)] = 1;
      runs[static_cast<std::size_t>(s)].assign(1, static_cast<u16>(code));
    }
    width = min_code_size + 1;
    limit = 1 << width;
  }

  // A string looked ahead past can be learned again (a shorter string was
  // taken and the next pixel continues it): the decoder makes a second
  // code for it, and the table keeps finding the first.
  void learn(int prefix, int symbol) {
    const int code = next_code++;
    u16& slot = child[(static_cast<std::size_t>(prefix) << shift) + static_cast<std::size_t>(symbol)];
    run_length[static_cast<std::size_t>(code)] = 0;
    if (slot == 0) {
      slot = static_cast<u16>(code);
      if (run_length[static_cast<std::size_t>(prefix)] != 0 && suffix[static_cast<std::size_t>(prefix)] == symbol) {
        run_length[static_cast<std::size_t>(code)] = static_cast<u16>(run_length[static_cast<std::size_t>(prefix)] + 1);
        runs[static_cast<std::size_t>(symbol)].push_back(static_cast<u16>(code));
      }
    }
    parent[static_cast<std::size_t>(code)] = static_cast<u16>(prefix);
    suffix[static_cast<std::size_t>(code)] = static_cast<u8>(symbol);
    // The rows of the codes to be made are cleared some at a time: one
    // fill instead of one for every code.
    if (code >= cleared_rows) {
      const int upto = std::min(code + 64, kMaxCode + 1);
      std::fill(child.begin() + (static_cast<std::ptrdiff_t>(code) << shift),
                child.begin() + (static_cast<std::ptrdiff_t>(upto) << shift), u16{0});
      cleared_rows = upto;
    }
  }

  // The symbol pixel `i` takes first after a pixel that took `last`.
  template <bool kFollow>
  int first_at(std::size_t i, int last) const {
    return kFollow && last != first_of[i] ? second_of[i] : first_of[i];
  }
  template <bool kFollow>
  bool depends_on_last(std::size_t i) const {
    return kFollow && first_of[i] != second_of[i];
  }

  // Goes on with the string `code` (its last pixel took `symbol`) from
  // pixel `i` while the table holds it longer, each pixel taking its
  // first symbol where that continues it, else its other one (noted in
  // `second`); the pixel where it stops.
  template <bool kFollow>
  std::size_t walk(std::size_t i, int& code, int& symbol, bool& second) const {
    const u16* rows = child.data();
    const u8* f = first_of;
    const u8* o = second_of;
    const u16* same = same_after.data();
    // One step; false where the string ends.
    auto step = [&](int a, int b) {
      const u16* row = rows + (static_cast<std::size_t>(code) << shift);
      int next = row[a];
      if (next != 0) {
        symbol = a;
      } else if (a != b && (next = row[b]) != 0) {
        symbol = b;
        second = true;
      } else {
        return false;
      }
      code = next;
      ++i;
      return true;
    };
    // While the string is one symbol repeated (a code made from such a
    // string by that symbol is one too), down a run of it in one step.
    while (i < n && run_length[static_cast<std::size_t>(code)] != 0) {
      int a = f[i], b = o[i];
      if (kFollow && symbol != a) std::swap(a, b);
      if (a == symbol && f[i] == a) {
        // Its pixels all take `a` first.
        const std::vector<u16>& of = runs[static_cast<std::size_t>(a)];
        const std::size_t k = run_length[static_cast<std::size_t>(code)];
        const std::size_t m = std::min(k + same[i], of.size());
        if (m > k) {
          code = of[m - 1];
          i += m - k;
          continue;
        }
      }
      if (!step(a, b)) return i;
    }
    while (i < n) {
      int a = f[i], b = o[i];
      if (kFollow && symbol != a) std::swap(a, b);
      if (!step(a, b)) break;
    }
    return i;
  }

  // The length of the longest string from pixel `p` on, after a pixel that
  // took `last`, which it updates to the symbol of the string's last pixel.
  // The lengths tried for one string mostly lead to the same pixels a
  // string or two on, so what is found there is kept while the table
  // learns. A string learned since can only lengthen a walk where it
  // stopped, where the walk then goes on, or change a pixel's choice where
  // the symbol tried first did not continue: then it is walked again.
  template <bool kFollow>
  std::size_t probe(std::size_t p, int& last) {
    if (p >= n) return 0;
    Probe& known = probes[p];
    const bool fresh = known.length == 0 || known.learned < cleared_at ||
                       (known.last_before != last && depends_on_last<kFollow>(p)) ||
                       (known.learned != learned && known.second_taken);
    if (fresh) {
      int symbol = first_at<kFollow>(p, last);
      int code = entry_of[static_cast<std::size_t>(symbol)];
      bool second = false;
      const std::size_t stop = walk<kFollow>(p + 1, code, symbol, second);
      known = Probe{learned, static_cast<u16>(stop - p), static_cast<u16>(code), static_cast<i16>(last),
                    static_cast<u8>(symbol), static_cast<u8>(second)};
    } else if (known.learned != learned) {
      int code = known.end, symbol = known.last;
      bool second = false;
      const std::size_t stop = walk<kFollow>(p + known.length, code, symbol, second);
      known.length = static_cast<u16>(stop - p);
      known.end = static_cast<u16>(code);
      known.last = static_cast<u8>(symbol);
      known.second_taken = static_cast<u8>(second);
      known.learned = learned;
    }
    last = known.last;
    return known.length;
  }

  // Writes a code at the current width; the width grows once the next code
  // to be made no longer fits it, as the decoder's does.
  void put(int code) {
    acc |= static_cast<u64>(code) << bits;
    bits += width;
    while (bits >= 8) {
      byte(static_cast<u8>(acc));
      acc >>= 8;
      bits -= 8;
    }
    if (next_code >= limit && width < 12) limit = 1 << ++width;
  }
  void byte(u8 b) {
    out->push_back(b);
    if (out->size() - block_start - 1 == 255) {
      (*out)[block_start] = 255;
      block_start = out->size();
      out->push_back(0);
    }
  }

  template <bool kLook, bool kFollow>
  bool run(int lookahead, std::size_t most);
};

template <bool kLook, bool kFollow>
bool GifLzw::State::run(int lookahead, std::size_t most) {
  std::vector<u8>& o = *out;
  put(clear);
  if (kLook) {
    // The count goes on from frame to frame, so that the probes of a frame
    // before are older than its start, like those of a table cleared:
    // 12 bytes a pixel need not be zeroed for every frame.
    if (learned > 0xF0000000u) {
      probes.assign(n, Probe{});
      learned = 0;
    }
    if (probes.size() < n) probes.resize(n);
    cleared_at = ++learned;
  }
  // Each string is the longest the table holds from where the last one
  // ended (greedy), or, looking `lookahead` lengths shorter, the one after
  // which the next strings reach furthest: a shorter string now can leave
  // a much longer one next. Its shorter lengths are its prefixes in the
  // table.
  std::size_t p = 0;
  int last_symbol = -1;
  std::size_t length = 0;
  int end = 0, end_symbol = 0;  // the longest string's code and its last pixel's symbol
  auto longest = [&] {
    if (p >= n) return std::size_t{0};
    if (kLook) {
      end_symbol = last_symbol;
      const std::size_t l = probe<kFollow>(p, end_symbol);
      end = probes[p].end;
      return l;
    }
    end_symbol = first_at<kFollow>(p, last_symbol);
    end = entry_of[static_cast<std::size_t>(end_symbol)];
    bool second = false;
    return walk<kFollow>(p + 1, end, end_symbol, second) - p;
  };
  auto code_of = [&](std::size_t l) {
    int c = end;
    for (std::size_t k = l; k < length; ++k) c = parent[static_cast<std::size_t>(c)];
    return c;
  };
  length = longest();
  while (length > 0) {
    std::size_t chosen = length;
    if (kLook && length > 1 && p + length < n) {
      // How far kGifLookaheadStrings strings reach after a first one of
      // length l. The strings after different first lengths mostly fall
      // into step a few strings on: from a pixel (and the symbol before
      // it, where that decides) the strings on are the same. A length
      // whose strings meet those of one measured already, with no more
      // strings ahead of it than that one, reaches where that one's
      // strings say without probing their far end.
      constexpr int kSteps = kGifLookaheadStrings;
      std::size_t measured = 0;
      auto reach_after = [&](std::size_t l) {
        Chain& c = chains[measured];
        std::size_t r = l;
        int last = suffix[static_cast<std::size_t>(code_of(l))];
        std::array<std::size_t, kGifLookaheadLengths + 1> at{};  // per chain measured, its first string not passed
        for (int step = 0; step < kSteps; ++step) {
          c.reach[static_cast<std::size_t>(step)] = static_cast<u32>(r);
          c.last[static_cast<std::size_t>(step)] = static_cast<i16>(last);
          for (std::size_t k = 0; k < measured; ++k) {
            const Chain& m = chains[k];
            std::size_t& i = at[k];
            while (i <= m.steps && m.reach[i] < r) ++i;
            if (i > m.steps || m.reach[i] != r) continue;
            if (m.last[i] != last && depends_on_last<kFollow>(p + r)) continue;
            const std::size_t ahead = i + static_cast<std::size_t>(kSteps - step);
            if (ahead <= m.steps) return static_cast<std::size_t>(m.reach[ahead]);
            if (m.ended) return static_cast<std::size_t>(m.reach[m.steps]);
          }
          const std::size_t got = probe<kFollow>(p + r, last);
          if (got == 0) {
            c.steps = static_cast<std::size_t>(step);
            c.ended = true;
            ++measured;
            return r;
          }
          r += got;
        }
        c.reach[kSteps] = static_cast<u32>(r);
        c.last[kSteps] = static_cast<i16>(last);
        c.steps = kSteps;
        c.ended = false;
        ++measured;
        return r;
      };
      std::size_t furthest = reach_after(length);
      const std::size_t shortest =
          length > static_cast<std::size_t>(lookahead) ? length - static_cast<std::size_t>(lookahead) : 1;
      for (std::size_t l = length - 1; l >= shortest; --l) {
        const std::size_t reach = reach_after(l);
        if (reach > furthest) {
          furthest = reach;
          chosen = l;
        }
      }
    }
    const int code = chosen == length ? end : code_of(chosen);
    last_symbol = chosen == length ? end_symbol : suffix[static_cast<std::size_t>(code)];
    put(code);
    if (o.size() > most) return false;
    p += chosen;
    if (p >= n) break;
    // The next string begins with the symbol this pixel tries first: the
    // table learns this string and it, as the decoder's does.
    if (next_code >= kMaxCode) {
      put(clear);
      restart();
      if (kLook) cleared_at = learned + 1;
    } else {
      learn(code, first_at<kFollow>(p, last_symbol));
    }
    ++learned;
    length = longest();
  }
  put(end_code);
  if (bits > 0) byte(static_cast<u8>(acc));
  if (o.size() == block_start + 1)
    o.pop_back();  // no open sub-block
  else
    o[block_start] = static_cast<u8>(o.size() - block_start - 1);
  o.push_back(0);
  return o.size() <= most;
}

GifLzw::GifLzw() : s_(std::make_unique<State>()) {}
GifLzw::~GifLzw() = default;

bool GifLzw::code(const GifLzwPixels& in, FreePixels policy, int min_code_size, int lookahead, std::vector<u8>& out,
                  std::size_t most) {
  State& s = *s_;
  s.prepare(in, policy);
  s.out = &out;
  s.acc = 0;
  s.bits = 0;
  out.push_back(static_cast<u8>(min_code_size));
  s.block_start = out.size();
  out.push_back(0);
  s.min_code_size = min_code_size;
  s.clear = 1 << min_code_size;
  s.end_code = s.clear + 1;
  s.restart();
  lookahead = std::min(lookahead, kGifLookaheadLengths);
  // Compiled apart: the greedy parse's loop carries nothing of the
  // look-ahead's, nor the fixed choices' anything of following.
  const bool follow = policy == FreePixels::FollowThePixelBefore && in.transparent >= 0;
  if (lookahead > 0)
    return follow ? s.run<true, true>(lookahead, most) : s.run<true, false>(lookahead, most);
  return follow ? s.run<false, true>(0, most) : s.run<false, false>(0, most);
}

}  // namespace ag
