/*
 * Keeps the virtual display's picture, colours, scan-line height, clock and keys, and turns the
 * picture state into colour scan lines. A visible change takes one path: may_change() waits out
 * the last present's hold and gives the observer its chance to stop the display, then the state is
 * altered, then notify() reports it. When that gate refuses, the shown state stays as it was and
 * nothing is reported. Key events bypass the gate and still arrive on a stopped display. Rendering
 * and comparison only read the state, and both must follow the same rules for row height and black
 * lines.
 */
#include "display/display.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ag {

using Change = DisplayObserver::Change;

// Time only moves forward here: with a present at 1000 and a hold of 100, a change tried at 1040
// happens at 1100, and one at 1300 stays at 1300.
void Display::hold_last_present() {
  if (presented_ && present_hold_ > 0) cycles_ = std::max(cycles_, last_present_ + present_hold_);
}

// stopped_ is tested twice: first so that a stopped display neither moves its clock nor calls the
// observer, then again because the observer may call stop() from about_to_change().
bool Display::may_change() {
  if (stopped_) return false;
  hold_last_present();
  if (observer_) observer_->about_to_change();
  return !stopped_;
}

// The SSE2 loop moves whole 64-byte blocks, so size must be a multiple of 64: a size of 100 would
// write 128 bytes. The unaligned loads and stores put no alignment demand on the pointers.
void copy_blocks(u8* to, const u8* from, std::size_t size) {
#if defined(__SSE2__)
  for (std::size_t i = 0; i < size; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 48), d);
  }
#else
  std::copy_n(from, size, to);
#endif
}

void copy_visible_bytes(u8* to, const u8* from) {
  static_assert(kVisibleBytes % 64 == 0);
  copy_blocks(to, from, kVisibleBytes);
}

bool Display::begin_present() {
  if (!may_change()) return false;
  presented_ = true;
  // Taken after the hold has been applied, so successive presents are spaced by the full hold.
  last_present_ = cycles_;
  return true;
}

void Display::present(const Page& back) {
  if (!begin_present()) return;
  copy_visible_bytes(screen_.data(), back.data());
  notify(Change::Present);
}

void Display::present_and_clear(Page& back) {
  if (!begin_present()) {
    // The caller draws its next picture on a cleared page even when the present was refused.
    back.clear_visible();
    return;
  }
  screen_.trade_bytes(back);
  // The tail is back's own: it never goes to the screen.
  constexpr std::size_t kTail = kPageBytes - kVisibleBytes;
  // Must follow the trade: only then do back's former bytes, tail included, lie in screen_.
  std::copy_n(screen_.data() + kVisibleBytes, kTail, back.data() + kVisibleBytes);
  back.clear_visible();
  notify(Change::Present);
}

// Neighbouring set rows are copied as one run: rows 3 to 5 give first = 960 and a copy of 960
// bytes. An empty set copies nothing but still counts as a present for the hold and the observer.
void Display::present_rows(const Page& back, const std::bitset<kHeight>& rows) {
  if (!begin_present()) return;
  for (int row = 0; row < kHeight; ++row) {
    if (!rows[static_cast<std::size_t>(row)]) continue;
    int end = row + 1;
    while (end < kHeight && rows[static_cast<std::size_t>(end)]) ++end;
    const auto first = static_cast<std::size_t>(row) * kWidth;
    // Whole rows are 5 blocks of 64 bytes.
    static_assert(kWidth % 64 == 0);
    copy_blocks(screen_.data() + first, back.data() + first, static_cast<std::size_t>(end - row) * kWidth);
    // The loop's own increment then skips row `end`, which is either clear or past the last row.
    row = end;
  }
  notify(Change::Present);
}

void Display::send(u8 byte) {
  if (write_component_ < 2) {
    held_[static_cast<std::size_t>(write_component_)] = byte;
    ++write_component_;
    return;
  }
  // The entry changes when its blue byte arrives; the DAC keeps 6 bits.
  if (!may_change()) return;
  std::size_t e = static_cast<std::size_t>(write_entry_) * 3;
  dac_[e] = held_[0] & 63;
  dac_[e + 1] = held_[1] & 63;
  dac_[e + 2] = byte & 63;
  write_component_ = 0;
  ++write_entry_;  // u8: entry 255 goes on to entry 0
  notify(Change::Palette);
}

// Restarting at red drops a half-sent triple. Seven bytes change two entries and leave one red
// component held, without effect on the colours.
void Display::write_palette(u8 first_entry, std::span<const u8> bytes) {
  write_entry_ = first_entry;
  write_component_ = 0;
  for (u8 b : bytes) send(b);
}

void Display::set_palette(std::span<const u8, 768> palette) { write_palette(0, palette); }

// One component goes out per refresh, so an entry changes at every third refresh and the whole
// palette takes 768 refreshes, about 11 seconds of virtual time.
void Display::morph_palette(std::span<const u8, 768> palette) {
  write_entry_ = 0;
  write_component_ = 0;
  for (u8 b : palette) {
    wait_retrace();
    send(b);
  }
}

void Display::wait_retrace() {
  // A refresh is 359200 cycles, so both 1 and 359199 go to 359200, while exactly 359200 goes on to
  // 718400: the call always moves time unless stopped.
  if (stopped_) return;
  // Wait out a retrace in progress, then wait for the next one to begin:
  // either way the call returns at the start of the next refresh.
  cycles_ = (cycles_ / kCyclesPerRefresh + 1) * kCyclesPerRefresh;
}

void Display::set_graphics_mode() {
  if (!may_change()) return;
  mode_ = Mode::Graphics;
  std::fill_n(screen_.data(), kVisibleBytes, u8{0});
  dac_.fill(0);  // this platform's default palette is all black
  write_entry_ = 0;
  write_component_ = 0;
  held_ = {};
  crtc9_ = kNormalCrtc9;
  notify(Change::GraphicsMode);
}

// The picture bytes and colours stay in memory; rendering shows black because of the mode alone.
void Display::set_text_mode() {
  if (!may_change()) return;
  mode_ = Mode::Text;
  crtc9_ = kNormalCrtc9;
  notify(Change::TextMode);
}

void Display::clear_screen_rows(u16 rows) {
  if (!may_change()) return;
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(rows) * kWidth, kVisibleBytes);
  std::fill_n(screen_.data(), n, u8{0});
  notify(Change::ScreenRows);
}

// Only the latest scan code counts, so releasing Esc (0x81) or pressing another key after it makes
// this false again.
bool Display::escape_down() {
  if (observer_) observer_->before_poll();
  return last_key_ == kEscape;
}

// A press already queued is consumed at once. The second test covers an observer that returns
// without delivering one.
void Display::wait_key() {
  if (queue_.empty() && observer_) observer_->wait_for_key();
  if (!queue_.empty()) queue_.pop_front();
}

void Display::write_crtc9(u8 value) {
  if (!may_change()) return;
  crtc9_ = value;
  notify(Change::Crtc);
}

namespace {
// Shift, Ctrl, Alt and the lock keys change the keyboard state but, as on a
// PC, put nothing in the key queue.
bool is_modifier(u8 make) {
  switch (make) {
    case 0x1D: case 0x2A: case 0x36: case 0x38: case 0x3A: case 0x45: case 0x46:
      return true;
    default:
      return false;
  }
}
}  // namespace

// Releases, modifiers and presses beyond the queue's limit still replace last_key_ and reach the
// observer; they are just not queued.
void Display::key_event(u8 scan_code) {
  last_key_ = scan_code;
  if ((scan_code & 0x80) == 0 && !is_modifier(scan_code) && queue_.size() < kKeyQueueLimit)
    queue_.push_back(scan_code);
  if (observer_) observer_->key_delivered(scan_code);
}

// 0x41 gives 2 lines, 0xC1 gives 4. The result is at least 1, so callers can divide by it.
int lines_per_row(u8 crtc9) {
  int lines = (crtc9 & 31) + 1;
  return (crtc9 & 0x80) ? 2 * lines : lines;
}

std::array<u32, 256> rgb_palette(const Display& d) {
  std::array<u32, 256> rgb{};
  const auto& dac = d.dac();
  // Repeating the top bits at the bottom maps the full range: 0 gives 0, 32 gives 130 and 63 gives
  // 255.
  auto expand = [](u8 v) { return static_cast<u32>((v << 2) | (v >> 4)); };
  for (std::size_t i = 0; i < 256; ++i)
    rgb[i] = (expand(dac[3 * i]) << 16) | (expand(dac[3 * i + 1]) << 8) | expand(dac[3 * i + 2]);
  return rgb;
}

void render_scanlines(const Display& d, std::span<u32, 320 * kScanLines> out) {
  if (d.mode() != Display::Mode::Graphics) {
    std::fill(out.begin(), out.end(), 0u);
    return;
  }
  const auto rgb = rgb_palette(d);
  const int per_row = lines_per_row(d.crtc9());
  const auto& screen = d.screen();
  // Each pixel row is looked up once, into its first scan line; the other
  // scan lines of the row are copies of it.
  for (int line = 0; line < kScanLines;) {
    u32* dst = out.data() + static_cast<std::size_t>(line) * kWidth;
    const int row = line / per_row;
    if (row >= kHeight) {
      std::fill_n(dst, static_cast<std::size_t>(kScanLines - line) * kWidth, 0u);
      break;
    }
    const u8* src = screen.data() + static_cast<std::size_t>(row) * kWidth;
    for (int x = 0; x < kWidth; ++x) dst[x] = rgb[src[x]];
    const int end = std::min(kScanLines, (row + 1) * per_row);
    for (int copy = line + 1; copy < end; ++copy)
      std::copy_n(dst, kWidth, out.data() + static_cast<std::size_t>(copy) * kWidth);
    line = end;
  }
}

bool same_scanlines(const Display& a, const Display& b) {
  const bool graphics_a = a.mode() == Display::Mode::Graphics;
  const bool graphics_b = b.mode() == Display::Mode::Graphics;
  if (!graphics_a && !graphics_b) return true;  // both all black
  const auto rgb_a = rgb_palette(a);
  const auto rgb_b = rgb_palette(b);
  const u8* screen_a = a.screen().data();
  const u8* screen_b = b.screen().data();
  const int per_row_a = lines_per_row(a.crtc9());
  const int per_row_b = lines_per_row(b.crtc9());
  // The row count rounds up to include a cut last row: 3 lines per row give 134. Lines below the
  // last row are black on both sides and need no check.
  if (graphics_a && graphics_b && per_row_a == per_row_b) {
    // The same rows on the same lines: each row shown is compared once.
    const int rows = std::min(kHeight, (kScanLines + per_row_a - 1) / per_row_a);
    std::array<bool, 256> differs{};
    bool palettes_differ = false;
    for (std::size_t i = 0; i < 256; ++i) palettes_differ |= differs[i] = rgb_a[i] != rgb_b[i];
    for (int row = 0; row < rows; ++row) {
      const u8* pa = screen_a + static_cast<std::size_t>(row) * kWidth;
      const u8* pb = screen_b + static_cast<std::size_t>(row) * kWidth;
      if (std::memcmp(pa, pb, kWidth) == 0) {
        // Unchanged pixels: only a colour of theirs that changed shows.
        if (!palettes_differ) continue;
        bool changed = false;
        for (int x = 0; x < kWidth; ++x) changed |= differs[pa[x]];
        if (changed) return false;
        continue;
      }
      // Different pixel values can still show the same colour, so colours decide here, not
      // indices.
      for (int x = 0; x < kWidth; ++x)
        if (rgb_a[pa[x]] != rgb_b[pb[x]]) return false;
    }
    return true;
  }
  // Rows of other heights (a stretch step) or one side black: line by line.
  auto line_of = [](bool graphics, int per_row, const u8* screen, int line) -> const u8* {
    // Null stands for a black line, from text mode or below row 199, and is compared as colour 0.
    // A text display therefore matches a graphics one whose lines all come out black.
    if (!graphics || line / per_row >= kHeight) return nullptr;
    return screen + static_cast<std::size_t>(line / per_row) * kWidth;
  };
  for (int line = 0; line < kScanLines; ++line) {
    const u8* pa = line_of(graphics_a, per_row_a, screen_a, line);
    const u8* pb = line_of(graphics_b, per_row_b, screen_b, line);
    for (int x = 0; x < kWidth; ++x)
      if ((pa ? rgb_a[pa[x]] : 0u) != (pb ? rgb_b[pb[x]] : 0u)) return false;
  }
  return true;
}

}  // namespace ag
