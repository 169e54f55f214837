#include "data/picture.h"

#include <algorithm>
#include <cstddef>

namespace ag {

namespace {
constexpr std::size_t kHeaderBytes = 128;  // skipped unread
constexpr u8 kRunHeader = 192;             // two top bits set: low six bits count
}  // namespace

// One pass straight into the page: a byte of 192 or more starts a run of
// (b - 192) copies of the next byte, anything else is one pixel. The picture
// is complete once exactly 64000 pixels are written. Two guards keep damaged
// data in bounds: a run that would reach past pixel 63999 is cut there and
// ends the picture, and data that ends early ends the decode (a run header
// without its value byte writes nothing). The tail of the page is never
// touched.
void decode_picture(std::span<const u8> source, Page& page) {
  std::size_t read = kHeaderBytes;
  std::size_t out = 0;
  u8* pixels = page.data();
  while (out < kVisibleBytes && read < source.size()) {
    const u8 b = source[read++];
    if (b < kRunHeader) {
      pixels[out++] = b;
      continue;
    }
    if (read >= source.size()) return;
    const u8 value = source[read++];
    const std::size_t count = std::min<std::size_t>(b - kRunHeader, kVisibleBytes - out);
    std::fill_n(pixels + out, count, value);
    out += count;
  }
}

}  // namespace ag
