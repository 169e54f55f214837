#pragma once
// Shared pieces of the fuzz harnesses: reading structured values out of the
// fuzzer's bytes, building a data block and pages from them, and the checks
// every harness makes (determinism, which bytes a routine may change).
//
// A harness is built two ways: linked with libFuzzer (clang, sanitizers) for
// fuzzing, and linked with fuzz/replay_main.cpp in the ordinary build, where
// ctest replays the kept corpus and regression inputs through it. So nothing
// here may depend on libFuzzer's own headers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/data_block.h"
#include "display/page.h"

// A failed check is a finding: print what and where, then abort so that
// libFuzzer keeps the input (and the replay test fails).
#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace ag::fuzz {

// A message about outside text: one line of at most 1,000 bytes with no
// control byte (the text it quotes is escaped and cut).
inline bool clean_message(const std::string& m) {
  if (m.empty() || m.size() > 1000) return false;
  for (unsigned char c : m)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Reads little-endian values from the input; once it runs dry every read
// yields 0, so any input, even an empty one, is a complete test case.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  u8 u8v() { return pos_ < size_ ? data_[pos_++] : u8{0}; }
  u16 u16v() {
    const u16 lo = u8v();
    return static_cast<u16>(lo | (u8v() << 8));
  }
  i16 i16v() { return static_cast<i16>(u16v()); }
  bool flag() { return (u8v() & 1) != 0; }
  std::size_t left() const { return size_ - pos_; }
  const std::uint8_t* rest() const { return data_ + pos_; }
  void skip(std::size_t n) { pos_ += n < left() ? n : left(); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A small deterministic generator for filling pages and blocks from a seed,
// so that short inputs still produce busy, varied contents.
inline u32 next_seed(u32& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Blocks and pages live on the heap, each in its own allocation, so that
// AddressSanitizer puts red zones right after their 65536 bytes: any access
// past the end through a raw pointer is reported.
inline std::unique_ptr<DataBlock> make_block(Input& in) {
  auto db = std::make_unique<DataBlock>();
  const u8 base = in.u8v();
  switch (base % 3) {
    case 0: {
      static const DataBlock stored = DataBlock::stored();  // the block as the show starts with it
      *db = stored;
      break;
    }
    case 1:
      break;  // all zero
    default: {
      u32 s = 0x9E3779B9u ^ in.u16v();
      for (auto& b : db->bytes()) b = static_cast<u8>(next_seed(s));
    }
  }
  // A few patches of arbitrary bytes at arbitrary offsets (wrapping).
  const int patches = in.u8v() % 5;
  for (int i = 0; i < patches; ++i) {
    const u16 at = in.u16v();
    const int len = in.u8v() % 33;
    for (int k = 0; k < len; ++k) (*db)[static_cast<u16>(at + k)] = in.u8v();
  }
  return db;
}

inline std::unique_ptr<Page> make_page(Input& in) {
  auto page = std::make_unique<Page>();
  const u8 kind = in.u8v();
  switch (kind % 4) {
    case 0:
      break;  // all zero
    case 1:
      page->bytes().fill(in.u8v());
      break;
    case 2: {  // sparse bright pixels over zero
      u32 s = 0x85EBCA6Bu ^ in.u16v();
      for (int i = 0; i < 64; ++i) (*page)[static_cast<u16>(next_seed(s))] = static_cast<u8>(next_seed(s));
      break;
    }
    default: {
      u32 s = 0xC2B2AE35u ^ in.u16v();
      for (auto& b : page->bytes()) b = static_cast<u8>(next_seed(s));
    }
  }
  return page;
}

template <typename T>
std::unique_ptr<T> clone(const T& v) {
  return std::make_unique<T>(v);
}

inline bool same(const DataBlock& a, const DataBlock& b) { return a.bytes() == b.bytes(); }
inline bool same(const Page& a, const Page& b) { return a.bytes() == b.bytes(); }

// Offsets [first, first + size) of a 65536-byte space, wrapping.
struct Range {
  u16 first;
  unsigned size;
  bool contains(u16 o) const { return static_cast<u16>(o - first) < size; }
};

// Every byte that differs between `before` and `after` lies in one of the
// allowed ranges. Reports the first stray offset.
template <typename Bytes>
void check_changes_within(const Bytes& before, const Bytes& after, std::initializer_list<Range> allowed,
                          const char* what) {
  constexpr std::size_t kChunk = 256;  // whole chunks compared at once first
  for (std::size_t o = 0; o < 65536; ++o) {
    if (o % kChunk == 0 && std::memcmp(&before[o], &after[o], kChunk) == 0) {
      o += kChunk - 1;
      continue;
    }
    if (before[o] == after[o]) continue;
    bool ok = false;
    for (const Range& r : allowed) ok = ok || r.contains(static_cast<u16>(o));
    if (!ok) {
      std::fprintf(stderr, "fuzz check failed: %s changed offset %zu (%u -> %u)\n", what, o,
                   static_cast<unsigned>(before[o]), static_cast<unsigned>(after[o]));
      std::abort();
    }
  }
}

}  // namespace ag::fuzz
