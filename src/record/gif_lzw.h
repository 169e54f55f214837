#pragma once
// The GIF's LZW coder (variable code width up to 12 bits, a clear code when
// the table is full) with a choice where a pixel is free: of its two
// entries (its colour's and the transparent one) it takes the one that
// continues the string being matched. The decoder learns one string per
// code whatever strings the coder picks, so the coder may take a string
// shorter than the longest: looking ahead, it takes the one after which a
// few strings more reach furthest.
//
// The same pixels, choices and settings always give the same bytes; how
// the coder finds its strings is its own business (gif_lzw_test.cpp holds
// a plain coder that walks every string afresh to check it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/types.h"

namespace ag {

// Which entry a free pixel takes first, when both continue the string being
// matched (the other is tried when the first does not).
enum class FreePixels {
  // Its own colour within short gaps (kGifShortGap pixels at most) between
  // changed pixels of a row, so that they join the runs around them; else
  // transparent, for long runs of unchanged pixels.
  ColourInShortGaps,
  // Whatever the pixel before it took.
  FollowThePixelBefore,
};

inline constexpr std::size_t kGifShortGap = 4;
// The look-ahead tries lengths up to this many shorter than the longest
// string, each measured by how far kGifLookaheadStrings strings after it
// reach: on the show's pictures two lengths and eight strings take 2 % off
// the greedy parse (one string 1 %, four 1.7 %).
inline constexpr int kGifLookaheadLengths = 2;
inline constexpr int kGifLookaheadStrings = 8;

// What is coded: `n` pixels in rows of `row`, each an entry below
// 2^min_code_size; where `free` is 1 the pixel may be `transparent` instead
// (ignored when `transparent` is -1).
struct GifLzwPixels {
  const u8* pixels = nullptr;
  const u8* free = nullptr;
  std::size_t n = 0;
  std::size_t row = 1;
  int transparent = -1;
  // The entries the pixels take, where the caller knows them (a few more
  // do no harm): saves the coder a pass to find them.
  const std::array<bool, 256>* entries = nullptr;
};

class GifLzw {
 public:
  GifLzw();
  ~GifLzw();
  GifLzw(const GifLzw&) = delete;
  GifLzw& operator=(const GifLzw&) = delete;

  // Appends the image data (code size, sub-blocks, terminator) to `out`,
  // the greedy parse for `lookahead` 0, else looking ahead (at most
  // kGifLookaheadLengths); false, stopping part-way, once `out` grows past
  // `most` bytes (a way of coding that has lost already need not be
  // finished). A coder keeps its tables for the next call: one per thread.
  bool code(const GifLzwPixels& in, FreePixels policy, int min_code_size, int lookahead, std::vector<u8>& out,
            std::size_t most = SIZE_MAX);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace ag
