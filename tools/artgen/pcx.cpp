#include "pcx.h"

#include <queue>
#include <stdexcept>
#include <string>
#include <tuple>

namespace artgen {

namespace {

constexpr int kMaxRun = 63;

// A stretch of equal pixels within one line.
struct Span {
  u8 value;
  int length;
  int pieces;            // run codes it is written as
  bool literal = false;  // a single pixel below 192 written as itself
  bool extra_literal = false;  // one more pixel split off as a literal
};

std::vector<Span> spans_of(const std::vector<u8>& pixels, int width, int height) {
  if (pixels.size() != static_cast<std::size_t>(width) * height) throw std::runtime_error("picture size mismatch");
  std::vector<Span> spans;
  for (int y = 0; y < height; ++y) {
    const u8* row = &pixels[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width;) {
      int n = 1;
      while (x + n < width && row[x + n] == row[x]) ++n;
      Span s{row[x], n, (n + kMaxRun - 1) / kMaxRun};
      if (n == 1 && row[x] < 192) {
        s.literal = true;
        s.pieces = 0;
      }
      spans.push_back(s);
      x += n;
    }
  }
  return spans;
}

std::size_t cost(const Span& s) {
  if (s.literal) return 1;
  return 2 * static_cast<std::size_t>(s.pieces) + (s.extra_literal ? 1 : 0);
}

}  // namespace

std::size_t minimal_encoded_size(const std::vector<u8>& pixels, int width, int height) {
  std::size_t total = 0;
  for (const Span& s : spans_of(pixels, width, height)) total += cost(s);
  return total;
}

std::vector<u8> encode_pixels(const std::vector<u8>& pixels, int width, int height, std::size_t data_bytes) {
  std::vector<Span> spans = spans_of(pixels, width, height);
  std::size_t total = 0;
  for (const Span& s : spans) total += cost(s);
  if (total > data_bytes)
    throw std::runtime_error("picture needs " + std::to_string(total) + " code bytes, more than " +
                             std::to_string(data_bytes));
  std::size_t missing = data_bytes - total;
  if (missing % 2 == 1) {
    // One byte more: the first single pixel becomes a run of one, or else a
    // pixel of the first splittable stretch is split off as a literal.
    bool done = false;
    for (Span& s : spans)
      if (s.literal) {
        s.literal = false;
        s.pieces = 1;
        done = true;
        break;
      }
    for (std::size_t i = 0; !done && i < spans.size(); ++i) {
      Span& s = spans[i];
      if (!s.literal && s.value < 192 && s.length - 1 >= s.pieces) {
        s.extra_literal = true;  // same number of runs over one pixel fewer
        done = true;
      }
    }
    if (!done) throw std::runtime_error("no way to add a single byte");
    total = 0;
    for (const Span& s : spans) total += cost(s);
    missing = data_bytes - total;
  }
  // Two bytes at a time: split the stretch whose pieces are currently the
  // longest (the earliest among equals), which evens run lengths out over
  // the whole picture.
  using Key = std::tuple<int, std::size_t>;  // longest piece, stretch index
  auto longest = [&](std::size_t i) {
    const Span& s = spans[i];
    const int len = s.length - (s.extra_literal ? 1 : 0);
    return (len + s.pieces - 1) / s.pieces;
  };
  auto cmp = [](const Key& a, const Key& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    return std::get<1>(a) > std::get<1>(b);
  };
  std::priority_queue<Key, std::vector<Key>, decltype(cmp)> queue(cmp);
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (!spans[i].literal && longest(i) > 1) queue.push({longest(i), i});
  while (missing > 0) {
    if (queue.empty()) throw std::runtime_error("cannot pad the picture code any further");
    const std::size_t i = std::get<1>(queue.top());
    queue.pop();
    ++spans[i].pieces;
    missing -= 2;
    if (longest(i) > 1) queue.push({longest(i), i});
  }
  std::vector<u8> out;
  out.reserve(data_bytes);
  for (const Span& s : spans) {
    if (s.literal) {
      out.push_back(s.value);
      continue;
    }
    const int len = s.length - (s.extra_literal ? 1 : 0);
    for (int k = 0; k < s.pieces; ++k) {
      const int n = len / s.pieces + (k < len % s.pieces ? 1 : 0);
      out.push_back(static_cast<u8>(192 + n));
      out.push_back(s.value);
    }
    if (s.extra_literal) out.push_back(s.value);
  }
  if (out.size() != data_bytes) throw std::runtime_error("internal: code size mismatch");
  return out;
}

std::vector<u8> pcx_file(const std::vector<u8>& code, const std::vector<u8>& palette8, int width, int height) {
  if (palette8.size() != 768) throw std::runtime_error("palette must have 768 bytes");
  std::vector<u8> f(128, 0);
  auto put16 = [&](std::size_t at, int v) {
    f[at] = static_cast<u8>(v & 0xFF);
    f[at + 1] = static_cast<u8>(v >> 8);
  };
  f[0] = 10;  // manufacturer
  f[1] = 5;   // version
  f[2] = 1;   // run-length encoding
  f[3] = 8;   // bits per pixel per plane
  put16(4, 0);
  put16(6, 0);
  put16(8, width - 1);
  put16(10, height - 1);
  put16(12, 150);
  put16(14, 150);
  for (int i = 0; i < 48; ++i) f[16 + i] = palette8[i];  // the first 16 colours
  f[64] = 0;
  f[65] = 1;  // planes
  put16(66, width);
  put16(68, 1);  // colour palette
  put16(70, 0);
  put16(72, 0);
  f.insert(f.end(), code.begin(), code.end());
  f.push_back(12);
  f.insert(f.end(), palette8.begin(), palette8.end());
  return f;
}

}  // namespace artgen
