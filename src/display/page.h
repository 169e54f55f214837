#pragma once
// Pages: 65536-byte surfaces addressed by a 16-bit offset. The index type is
// u16, so every offset wraps modulo 65536 by construction: callers compute in
// int and the conversion to u16 at the subscript is the wrap-around.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "display/types.h"

namespace ag {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr std::size_t kVisibleBytes = 64000;  // rows 0..199
inline constexpr std::size_t kPageBytes = 65536;     // visible rows + tail

// The bytes live apart from the object, so that the display can take a
// finished page's bytes as its picture without copying them (see
// Display::present_and_clear). Copies are copies of the bytes.
class Page {
 public:
  using Bytes = std::array<u8, kPageBytes>;

  Page() : store_(std::make_unique<Store>()) {}
  Page(const Page& other) : store_(std::make_unique<Store>(*other.store_)) {}
  Page& operator=(const Page& other) {
    store_->bytes = other.store_->bytes;
    return *this;
  }
  ~Page() = default;

  u8& operator[](u16 offset) { return store_->bytes[offset]; }
  u8 operator[](u16 offset) const { return store_->bytes[offset]; }

  // Raw storage, for bulk moves and checksums.
  u8* data() { return store_->bytes.data(); }
  const u8* data() const { return store_->bytes.data(); }
  Bytes& bytes() { return store_->bytes; }
  const Bytes& bytes() const { return store_->bytes; }

  // Offsets 0..63999 set to 0; the tail keeps what it holds.
  void clear_visible() { std::fill_n(store_->bytes.begin(), kVisibleBytes, u8{0}); }

  // The two pages trade their bytes; pointers into either follow the bytes.
  void trade_bytes(Page& other) noexcept { store_.swap(other.store_); }

 private:
  struct Store {
    Bytes bytes{};
  };
  std::unique_ptr<Store> store_;
};

// A copy of the 200 visible rows of a screen, no tail: what a frontend keeps
// of the picture it showed (the display's own bytes are a whole page, which
// a later present may trade away).
using ScreenPage = std::array<u8, kVisibleBytes>;

// Copies the 64000 visible bytes from `from` to `to` (distinct buffers),
// 16 bytes at a time. The C library's copy of this size uses a string move
// that runs fifteen times slower when the destination lies a few bytes past
// the source modulo 4096, as two separately allocated pages easily do.
void copy_visible_bytes(u8* to, const u8* from);
// The same for `size` bytes, a multiple of 64, between distinct buffers.
void copy_blocks(u8* to, const u8* from, std::size_t size);

// Visible bytes of `from` to `to`; neither tail is touched.
inline void copy_visible(const Page& from, Page& to) { copy_visible_bytes(to.data(), from.data()); }

}  // namespace ag
