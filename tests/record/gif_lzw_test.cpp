// The GIF's LZW coder against a plain one that walks every string afresh
// in a map of (code, entry) pairs: the same bytes for every way of coding,
// over pictures that make the codes widen, fill the table and clear it,
// tiny and empty ones, and free pixels in runs and gaps. And what it codes
// decodes to the pixels it was given.
#include "record/gif_lzw.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

namespace ag {
namespace {

// The coder as first written: every string the longest from where the
// last ended, or the look-ahead's choice, found by walking the table.
class PlainLzw {
 public:
  PlainLzw(const GifLzwPixels& in, FreePixels policy, int min_code_size)
      : in_(in), policy_(policy), min_code_size_(min_code_size), clear_(1 << min_code_size) {
    gap_.assign(in.n, false);
    for (std::size_t r0 = 0; r0 < in.n; r0 += in.row)
      for (std::size_t x = 0; x < in.row;) {
        if (!in.free[r0 + x]) {
          ++x;
          continue;
        }
        std::size_t e = x;
        while (e < in.row && in.free[r0 + e]) ++e;
        for (std::size_t k = x; k < e; ++k) gap_[r0 + k] = x > 0 && e < in.row && e - x <= kGifShortGap;
        x = e;
      }
  }

  std::vector<u8> code(int lookahead) {
    out_ = {static_cast<u8>(min_code_size_)};
    restart();
    put(clear_);
    std::size_t p = 0;
    int last = -1;
    while (p < in_.n) {
      auto path = walk(p, last);
      std::size_t chosen = path.size();
      if (lookahead > 0 && path.size() > 1 && p + path.size() < in_.n) {
        auto reach_after = [&](std::size_t l) {
          std::size_t r = l;
          int before = path[l - 1].second;
          for (int step = 0; step < kGifLookaheadStrings && p + r < in_.n; ++step) {
            auto next = walk(p + r, before);
            before = next.back().second;
            r += next.size();
          }
          return r;
        };
        std::size_t furthest = reach_after(path.size());
        for (std::size_t l = path.size() - 1; l >= 1 && l + static_cast<std::size_t>(lookahead) >= path.size(); --l)
          if (const std::size_t r = reach_after(l); r > furthest) {
            furthest = r;
            chosen = l;
          }
      }
      const auto [code, symbol] = path[chosen - 1];
      put(code);
      p += chosen;
      last = symbol;
      if (p >= in_.n) break;
      if (next_ >= 4095) {
        put(clear_);
        restart();
      } else {
        table_.emplace(std::pair{code, choices(p, last)[0]}, next_++);  // a string learned again keeps its first code
      }
    }
    put(clear_ + 1);
    std::vector<u8> blocks = {out_[0]};
    if (bits_ > 0) out_.push_back(static_cast<u8>(acc_));
    for (std::size_t i = 1; i < out_.size(); i += 255) {
      const std::size_t len = std::min<std::size_t>(255, out_.size() - i);
      blocks.push_back(static_cast<u8>(len));
      blocks.insert(blocks.end(), out_.begin() + static_cast<std::ptrdiff_t>(i),
                    out_.begin() + static_cast<std::ptrdiff_t>(i + len));
    }
    blocks.push_back(0);
    return blocks;
  }

 private:
  // The entries pixel i may take after one that took `last`, first first.
  std::vector<int> choices(std::size_t i, int last) const {
    const int c = in_.pixels[i], t = in_.transparent;
    if (t < 0 || !in_.free[i] || c == t) return {c};
    const bool colour_first = policy_ == FreePixels::ColourInShortGaps ? bool(gap_[i]) : last == c;
    return colour_first ? std::vector<int>{c, t} : std::vector<int>{t, c};
  }
  // The longest string from p: per pixel, its code so far and its entry.
  std::vector<std::pair<int, int>> walk(std::size_t p, int last) const {
    const int s = choices(p, last)[0];
    std::vector<std::pair<int, int>> path = {{s, s}};
    for (std::size_t i = p + 1; i < in_.n; ++i) {
      bool went = false;
      for (int e : choices(i, path.back().second))
        if (auto it = table_.find({path.back().first, e}); it != table_.end()) {
          path.push_back({it->second, e});
          went = true;
          break;
        }
      if (!went) break;
    }
    return path;
  }
  void restart() {
    table_.clear();
    next_ = clear_ + 2;
    width_ = min_code_size_ + 1;
  }
  void put(int code) {
    acc_ |= static_cast<u64>(code) << bits_;
    bits_ += width_;
    for (; bits_ >= 8; bits_ -= 8, acc_ >>= 8) out_.push_back(static_cast<u8>(acc_));
    if (next_ >= (1 << width_) && width_ < 12) ++width_;
  }

  GifLzwPixels in_;
  FreePixels policy_;
  int min_code_size_, clear_;
  std::vector<bool> gap_;
  std::map<std::pair<int, int>, int> table_;
  int next_ = 0, width_ = 0;
  u64 acc_ = 0;
  int bits_ = 0;
  std::vector<u8> out_;
};

// Decodes GIF image data into entries.
std::vector<u8> decode(const std::vector<u8>& data) {
  const int min_code_size = data.at(0);
  std::vector<u8> codes;
  for (std::size_t i = 1; data.at(i) != 0; i += data[i] + 1)
    codes.insert(codes.end(), data.begin() + static_cast<std::ptrdiff_t>(i + 1),
                 data.begin() + static_cast<std::ptrdiff_t>(i + 1 + data[i]));
  const int clear = 1 << min_code_size;
  std::vector<std::vector<u8>> table;
  std::vector<u8> pixels;
  int width = min_code_size + 1, previous = -1;
  std::size_t bit = 0;
  auto reset = [&] {
    table.assign(static_cast<std::size_t>(clear + 2), {});
    for (int c = 0; c < clear; ++c) table[static_cast<std::size_t>(c)] = {static_cast<u8>(c)};
    width = min_code_size + 1;
    previous = -1;
  };
  reset();
  while (bit + static_cast<std::size_t>(width) <= codes.size() * 8) {
    int code = 0;
    for (int b = 0; b < width; ++b, ++bit) code |= ((codes[bit / 8] >> (bit % 8)) & 1) << b;
    if (code == clear) {
      reset();
      continue;
    }
    if (code == clear + 1) return pixels;
    std::vector<u8> s;
    if (code < static_cast<int>(table.size())) {
      s = table[static_cast<std::size_t>(code)];
      if (previous >= 0) {
        auto grown = table[static_cast<std::size_t>(previous)];
        grown.push_back(s[0]);
        table.push_back(grown);
      }
    } else {
      EXPECT_EQ(code, static_cast<int>(table.size()));
      s = table.at(static_cast<std::size_t>(previous));
      s.push_back(s[0]);
      table.push_back(s);
    }
    pixels.insert(pixels.end(), s.begin(), s.end());
    previous = code;
    if (table.size() == (std::size_t{1} << width) && width < 12) ++width;
  }
  ADD_FAILURE() << "no end code";
  return pixels;
}

struct Case {
  const char* name;
  std::size_t w, h;
  int colours;      // entries drawn from
  int run;          // pixels repeat in runs up to this long
  int free_in;      // one pixel in free_in is free (0: none)
  int transparent;  // -1: none
};

std::vector<u8> pixels_of(const Case& c, std::mt19937& rng, std::vector<u8>& free) {
  const std::size_t n = c.w * c.h;
  std::vector<u8> px(n);
  free.assign(n, 0);
  for (std::size_t i = 0; i < n;) {
    const u8 v = static_cast<u8>(rng() % static_cast<unsigned>(c.colours));
    const std::size_t len = 1 + rng() % static_cast<unsigned>(c.run);
    // Runs of free pixels, short and long, some in the transparent entry.
    const bool f = c.free_in > 0 && rng() % static_cast<unsigned>(c.free_in) == 0;
    for (std::size_t k = 0; k < len && i < n; ++k, ++i) {
      px[i] = v;
      free[i] = f;
    }
  }
  return px;
}

TEST(GifLzw, CodesAsThePlainCoderDoesAndDecodesToItsPixels) {
  const Case cases[] = {
      {"empty", 5, 0, 1, 1, 0, -1},
      {"one pixel", 1, 1, 1, 1, 0, -1},
      {"one free pixel", 1, 1, 2, 1, 1, 1},
      {"two entries, noise: widths grow, table fills and clears", 64, 200, 2, 1, 0, -1},
      {"four entries, free runs", 50, 120, 4, 6, 3, 3},
      {"16 entries, short runs, free", 37, 90, 15, 3, 2, 15},
      {"all 256 entries, noise, free", 64, 64, 256, 1, 4, 255},
      {"200 entries in runs, transparent entry 7 also a colour", 120, 60, 200, 9, 2, 7},
      {"long runs: long strings", 300, 40, 3, 60, 5, 2},
      {"one run longer than a run's count holds", 350, 200, 1, 70000, 0, -1},
  };
  std::mt19937 rng(1234);
  GifLzw lzw;  // one coder for all: its tables carry over from call to call
  for (const Case& c : cases) {
    std::vector<u8> free;
    const std::vector<u8> px = pixels_of(c, rng, free);
    int bits = 2;
    while ((1 << bits) < std::max(c.colours, c.transparent + 1)) ++bits;
    const GifLzwPixels in{px.data(), free.data(), px.size(), c.w, c.transparent};
    for (FreePixels policy : {FreePixels::ColourInShortGaps, FreePixels::FollowThePixelBefore})
      for (int lookahead : {0, 1, kGifLookaheadLengths}) {
        SCOPED_TRACE(testing::Message() << c.name << ", policy " << static_cast<int>(policy) << ", look-ahead "
                                        << lookahead);
        std::vector<u8> fast = {0xAB};  // appended to what is there
        ASSERT_TRUE(lzw.code(in, policy, bits, lookahead, fast));
        EXPECT_EQ(fast[0], 0xAB);
        fast.erase(fast.begin());
        EXPECT_EQ(fast, PlainLzw(in, policy, bits).code(lookahead));
        const std::vector<u8> decoded = decode(fast);
        ASSERT_EQ(decoded.size(), px.size());
        for (std::size_t i = 0; i < px.size(); ++i)
          if (decoded[i] != px[i]) {
            ASSERT_TRUE(free[i] && decoded[i] == c.transparent) << "pixel " << i;
          }
      }
  }
}

TEST(GifLzw, StopsOnceItHasCodedMoreThanItWasAllowed) {
  std::mt19937 rng(5);
  std::vector<u8> free;
  const std::vector<u8> px = pixels_of({"noise", 100, 100, 64, 1, 0, -1}, rng, free);
  const GifLzwPixels in{px.data(), free.data(), px.size(), 100, -1};
  GifLzw lzw;
  std::vector<u8> whole;
  ASSERT_TRUE(lzw.code(in, FreePixels::ColourInShortGaps, 6, 0, whole));
  for (std::size_t most : {whole.size() - 1, whole.size() / 2}) {
    std::vector<u8> cut;
    EXPECT_FALSE(lzw.code(in, FreePixels::ColourInShortGaps, 6, 0, cut, most));
    EXPECT_LE(cut.size(), most + 3);  // a code and a sub-block's length past it
  }
  std::vector<u8> exact;
  EXPECT_TRUE(lzw.code(in, FreePixels::ColourInShortGaps, 6, 0, exact, whole.size()));
  EXPECT_EQ(exact, whole);
}

}  // namespace
}  // namespace ag
