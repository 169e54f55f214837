#pragma once
// The display machine: the picture memory, the colour DAC with its write
// position and held components, CRT controller register 9, a virtual refresh
// clock and the keyboard state. It stands in for the PC's video BIOS, VGA
// ports and keyboard controller; frontends read its state to show it.
#include <array>
#include <bitset>
#include <deque>
#include <span>

#include "display/page.h"

namespace ag {

class DisplayObserver {
 public:
  enum class Change { Present, ScreenRows, Palette, Crtc, GraphicsMode, TextMode };
  virtual ~DisplayObserver() = default;
  // The shown picture (or its colours, or its scan-line height) changed.
  virtual void display_changed(Change) {}
  // About to read the key state for an Esc poll: deliver pending key events.
  virtual void before_poll() {}
  // wait_key found the queue empty: deliver a key press, or return without
  // one when none can come (then wait_key returns too).
  virtual void wait_for_key() {}
  // A key event reached the keyboard state (from key_event).
  virtual void key_delivered(u8 /*scan_code*/) {}
  // A visible change is about to happen at the display's time now (a
  // present's hold already counted): the last moment to stop() before it.
  virtual void about_to_change() {}
};

class Display {
 public:
  // 25.175 MHz dot clock, 800 dots by 449 lines per refresh: 70.086 Hz.
  static constexpr u64 kDotClock = 25'175'000;
  static constexpr u64 kCyclesPerRefresh = 800 * 449;
  // The vertical retrace occupies the first two lines of each refresh here.
  static constexpr u64 kRetraceCycles = 2 * 800;
  static constexpr u8 kNormalCrtc9 = 0x41;  // 320 x 200: two scan lines per row
  static constexpr u8 kEscape = 1;          // set-1 make code of Esc
  static constexpr std::size_t kKeyQueueLimit = 16;

  enum class Mode { Text, Graphics };

  void set_observer(DisplayObserver* o) { observer_ = o; }

  // --- The operations the show calls ---
  void present(const Page& back);
  // present for a caller that knows where `back` can differ from the screen:
  // copies only the visible rows whose bit is set (row 0 in bit 0). The
  // screen then holds what present(back) leaves, provided every other row
  // of `back` already equals the screen.
  void present_rows(const Page& back, const std::bitset<kHeight>& rows);
  // present(back) followed by back.clear_visible(), for a scene that starts
  // each picture on a cleared page: the display takes back's bytes as its
  // picture and hands its old ones back cleared, with back's tail, instead
  // of copying one page and clearing the other.
  void present_and_clear(Page& back);
  void write_palette(u8 first_entry, std::span<const u8> bytes);
  void set_palette(std::span<const u8, 768> palette);
  void morph_palette(std::span<const u8, 768> palette);
  void wait_retrace();
  void set_graphics_mode();
  void set_text_mode();
  void clear_screen_rows(u16 rows);
  bool escape_down();
  void wait_key();
  u8 read_crtc9() const { return crtc9_; }
  void write_crtc9(u8 value);

  // --- Platform side: keys, time, pacing ---
  // A set-1 scan code as the keyboard sent it; a press (top bit clear) also
  // joins the key queue.
  void key_event(u8 scan_code);
  // Pacing: each presented picture stays on the screen for at least
  // `cycles` of virtual time before the next visible change (a present, a
  // palette entry, screen rows, register 9, a mode switch). 0: unpaced.
  void set_present_hold(u64 cycles) { present_hold_ = cycles; }
  // Let virtual time pass without drawing (the card-flip pause).
  void advance(u64 cycles) {
    if (!stopped_) cycles_ += cycles;
  }
  // The display stands still: from now on nothing changes on it, virtual
  // time does not move and nothing is reported, whatever the show still
  // does (a clip that ends in the middle of a scene, a run left for a
  // seek). Keys still arrive. resume() lets it go on from where it stood.
  void stop() { stopped_ = true; }
  void resume() { stopped_ = false; }
  bool stopped() const { return stopped_; }

  // --- State, for frontends and tests ---
  // The 64000 visible bytes. A view of the display's own bytes, which a
  // later present may trade away: copy what must outlast the next change.
  std::span<const u8, kVisibleBytes> screen() const {
    return std::span<const u8, kVisibleBytes>(screen_.data(), kVisibleBytes);
  }
  // The 768 components in force, each 0..63; held components not included.
  const std::array<u8, 768>& dac() const { return dac_; }
  u8 crtc9() const { return crtc9_; }
  Mode mode() const { return mode_; }
  u64 cycles() const { return cycles_; }
  u64 refresh() const { return cycles_ / kCyclesPerRefresh; }
  double seconds() const { return static_cast<double>(cycles_) / static_cast<double>(kDotClock); }
  bool in_retrace() const { return cycles_ % kCyclesPerRefresh < kRetraceCycles; }
  u8 last_scan_code() const { return last_key_; }
  std::size_t queued_keys() const { return queue_.size(); }
  u8 write_entry() const { return write_entry_; }
  int write_component() const { return write_component_; }

 private:
  void send(u8 byte);
  void hold_last_present();
  // Holds the last present and asks the observer; false when stopped.
  bool may_change();
  // may_change() for a present, which it then counts as the last one.
  bool begin_present();
  void notify(DisplayObserver::Change c) {
    if (observer_) observer_->display_changed(c);
  }

  // A whole page, so that its bytes can trade places with the show's; its
  // tail is never shown.
  Page screen_;
  std::array<u8, 768> dac_{};
  u8 write_entry_ = 0;
  int write_component_ = 0;  // 0 red, 1 green, 2 blue
  std::array<u8, 2> held_{};
  u8 crtc9_ = kNormalCrtc9;
  Mode mode_ = Mode::Text;
  u64 cycles_ = 0;
  u64 present_hold_ = 0;
  u64 last_present_ = 0;
  bool presented_ = false;
  bool stopped_ = false;
  u8 last_key_ = 0;
  std::deque<u8> queue_;
  DisplayObserver* observer_ = nullptr;
};

// What one copy of a display holds: the object and its screen's bytes,
// which live apart from it.
inline constexpr std::size_t kDisplayCopyBytes = sizeof(Display) + kPageBytes;

// The frontend contract: the picture as the display shows it, 320 x 400 scan
// lines of 0xRRGGBB. Each pixel row takes (field + 1) scan lines of CRTC
// register 9 (twice that with scan doubling), from the top; rows that no
// longer fit are left out and lines below the last row are black. 6-bit
// components expand to 8 bits as (v << 2) | (v >> 4).
inline constexpr int kScanLines = 400;
void render_scanlines(const Display& d, std::span<u32, 320 * kScanLines> out);
// Whether render_scanlines draws `a` and `b` alike, found without drawing
// either: a recorder asks it at every change of the picture, and many
// changes leave what shows as it was (a palette step over colours the
// screen does not use, a present of the same rows).
bool same_scanlines(const Display& a, const Display& b);
// The 256 colours in force as 0xRRGGBB.
std::array<u32, 256> rgb_palette(const Display& d);
// Scan lines per pixel row for a register 9 value.
int lines_per_row(u8 crtc9);

}  // namespace ag
