#include "terminal/keys.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "display/display.h"
#include "app/keys.h"

namespace ag {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr u8 kEnter = 0x1C, kTab = 0x0F, kBackspace = 0x0E;

// Punctuation and the shifted digits, with the make code of the key that
// types them on a US layout.
struct Punct {
  char c;
  u8 code;
};
constexpr std::array<Punct, 32> kPunct = {{
    {'-', 0x0C}, {'_', 0x0C}, {'=', 0x0D}, {'+', 0x0D}, {'[', 0x1A}, {'{', 0x1A}, {']', 0x1B}, {'}', 0x1B},
    {';', 0x27}, {':', 0x27}, {'\'', 0x28}, {'"', 0x28}, {'`', 0x29}, {'~', 0x29}, {'\\', 0x2B}, {'|', 0x2B},
    {',', 0x33}, {'<', 0x33}, {'.', 0x34}, {'>', 0x34}, {'/', 0x35}, {'?', 0x35}, {'!', 0x02}, {'@', 0x03},
    {'#', 0x04}, {'$', 0x05}, {'%', 0x06}, {'^', 0x07}, {'&', 0x08}, {'*', 0x09}, {'(', 0x0A}, {')', 0x0B},
}};

// Keys with a "CSI n ~" sequence: n and the key's make code (the keypad
// code, which is what the extended keys send after their E0 prefix).
struct Tilde {
  int n;
  u8 code;
};
constexpr std::array<Tilde, 13> kTilde = {{
    {1, 0x47},  {7, 0x47},  {2, 0x52},  {3, 0x53},  {4, 0x4F},  {8, 0x4F},  {5, 0x49},
    {6, 0x51},  {11, 0x3B}, {12, 0x3C}, {13, 0x3D}, {14, 0x3E}, {21, 0x44},
}};

// F9 ("CSI 20 ~") and F12 (24) are the viewer's as in the window: the next
// look and a screenshot. F11 (23) is in neither table: the window's
// fullscreen, in a terminal the terminal's own, and never the show's.
constexpr int kTildeF9 = 20, kTildeF12 = 24;

// F5 to F8 ("CSI 15 ~", 17, 18, 19) are the viewer's: pause, step, slower,
// faster.
std::optional<PlaybackKey> tilde_control(int n) {
  switch (n) {
    case 15: return PlaybackKey::PauseResume;
    case 17: return PlaybackKey::Step;
    case 18: return PlaybackKey::Slower;
    case 19: return PlaybackKey::Faster;
    default: return std::nullopt;
  }
}

// Final bytes of CSI and SS3 sequences that name a key by themselves:
// arrows, Home, End, F1..F4.
std::optional<u8> final_key(char f) {
  switch (f) {
    case 'A': return 0x48;
    case 'B': return 0x50;
    case 'C': return 0x4D;
    case 'D': return 0x4B;
    case 'H': return 0x47;
    case 'F': return 0x4F;
    case 'P': return 0x3B;
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    case 'Z': return kTab;  // Shift+Tab
    default: return std::nullopt;
  }
}

bool is_string_introducer(unsigned char c) {
  // DCS, OSC, APC, PM, SOS: terminal replies (kitty graphics answers, colour
  // reports), never keys.
  return c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X';
}

}  // namespace

std::optional<SeekKind> seek_key_of(u8 make_code) {
  switch (make_code) {
    case 0x51: return SeekKind::NextScene;      // Page Down
    case 0x49: return SeekKind::PreviousScene;  // Page Up
    case 0x4D: return SeekKind::Forward;        // Right
    case 0x4B: return SeekKind::Back;           // Left
    case 0x47: return SeekKind::Start;          // Home
    default: return std::nullopt;
  }
}

std::optional<u8> scan_code_of_byte(unsigned char b) {
  if (b == '\r' || b == '\n') return kEnter;
  if (b == '\t') return kTab;
  if (b == 0x08 || b == 0x7F) return kBackspace;
  if (b == ' ') return scan_code_of("space");
  if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
  if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
    const char name[2] = {static_cast<char>(b), 0};
    return scan_code_of(name);
  }
  if (b >= 0x01 && b <= 0x1A) {  // Ctrl+letter
    const char name[2] = {static_cast<char>('a' + b - 1), 0};
    return scan_code_of(name);
  }
  for (const Punct& p : kPunct)
    if (static_cast<unsigned char>(p.c) == b) return p.code;
  return std::nullopt;
}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  last_byte_ = now;
  decode(false);
}

void KeyDecoder::expire(Clock::time_point now) {
  if (!pending_.empty() && now - last_byte_ >= kEscapeTimeout) decode(true);
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_byte_ + kEscapeTimeout;
}

std::vector<TerminalInput> KeyDecoder::take() {
  std::vector<TerminalInput> taken;
  taken.swap(out_);
  return taken;
}

void KeyDecoder::plain(unsigned char b) {
  if (b == 0x03) {
    out_.push_back({TerminalInput::Kind::Interrupt, 0});
  } else if (b == 0x1A) {
    out_.push_back({TerminalInput::Kind::Suspend, 0});
  } else if (auto code = scan_code_of_byte(b)) {
    key(*code);
  }
  // Anything else (other control bytes, UTF-8 of keys the PC keyboard of the
  // show does not have) is no key.
}

void KeyDecoder::decode(bool timed_out) {
  std::size_t i = 0;
  const std::size_t n = pending_.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(pending_[k]); };
  while (i < n) {
    const unsigned char b = at(i);
    if (b != kEsc) {
      plain(b);
      ++i;
      continue;
    }
    // An escape: Esc itself, or the start of a sequence.
    if (i + 1 >= n) {
      if (!timed_out) break;  // the rest may still come
      key(Display::kEscape);
      ++i;
      continue;
    }
    const unsigned char next = at(i + 1);
    if (next == kEsc) {  // Esc, then another escape
      key(Display::kEscape);
      ++i;
      continue;
    }
    if (next == '[' && i + 2 < n && at(i + 2) == '[') {
      // The Linux console's F1 to F5: Esc [ [ A to E.
      if (i + 3 >= n) {
        if (!timed_out) break;
        i = n;
        continue;
      }
      const unsigned char f = at(i + 3);
      if (f == 'E') control(PlaybackKey::PauseResume);
      else if (f >= 'A' && f <= 'D') key(static_cast<u8>(0x3B + (f - 'A')));
      i += 4;
      continue;
    }
    if (next == '[') {
      // CSI: parameter bytes 0x30..0x3F, intermediates 0x20..0x2F, a final
      // byte 0x40..0x7E.
      std::size_t k = i + 2;
      while (k < n && at(k) >= 0x20 && at(k) <= 0x3F) ++k;
      if (k >= n) {
        if (!timed_out) break;
        i = n;  // unfinished and timed out: drop it
        continue;
      }
      const unsigned char f = at(k);
      if (f < 0x40 || f > 0x7E) {  // malformed: drop up to the odd byte
        i = k;
        continue;
      }
      const std::string_view params(pending_.data() + i + 2, k - i - 2);
      const bool private_marker = !params.empty() && params[0] >= 0x3C && params[0] <= 0x3F;
      if (!private_marker) {  // "?", ">", "<", "=": replies and mouse reports
        if (f == '~') {
          int num = 0;
          for (char c : params) {
            if (c < '0' || c > '9') break;
            num = num * 10 + (c - '0');
            if (num > 1000) break;
          }
          if (auto c = tilde_control(num)) control(*c);
          if (num == kTildeF9) out_.push_back({TerminalInput::Kind::NextLook, 0});
          if (num == kTildeF12) out_.push_back({TerminalInput::Kind::Screenshot, 0});
          for (const Tilde& t : kTilde)
            if (t.n == num) key(t.code);
        } else if (auto code = final_key(static_cast<char>(f))) {
          key(*code);
        }
      }
      i = k + 1;
      continue;
    }
    if (next == 'O') {  // SS3: one more byte
      if (i + 2 >= n) {
        if (!timed_out) break;
        i = n;
        continue;
      }
      if (auto code = final_key(static_cast<char>(at(i + 2)))) key(*code);
      i += 3;
      continue;
    }
    if (is_string_introducer(next)) {
      // Up to BEL or ST (Esc \).
      std::size_t k = i + 2;
      bool closed = false;
      while (k < n) {
        if (at(k) == 0x07) {
          closed = true;
          k += 1;
          break;
        }
        if (at(k) == kEsc && k + 1 < n && at(k + 1) == '\\') {
          closed = true;
          k += 2;
          break;
        }
        ++k;
      }
      if (!closed) {
        if (!timed_out) break;
        i = n;
        continue;
      }
      i = k;
      continue;
    }
    // Alt+key: the key.
    plain(next);
    i += 2;
  }
  pending_.erase(0, i);
}

void KeyFeeder::push(u8 make_code) {
  if (make_code == Display::kEscape && escape_pending()) return;
  pending_.push_back(make_code);
}

bool KeyFeeder::escape_pending() const {
  return std::find(pending_.begin(), pending_.end(), Display::kEscape) != pending_.end();
}

void KeyFeeder::release(Display& d) {
  if (down_) d.key_event(static_cast<u8>(*down_ | 0x80));
  down_.reset();
}

void KeyFeeder::press(Display& d, u8 code) {
  release(d);
  d.key_event(code);
  down_ = code;
}

void KeyFeeder::before_poll(Display& d) {
  release(d);
  while (!pending_.empty()) {
    const u8 code = pending_.front();
    pending_.pop_front();
    press(d, code);
    if (code == Display::kEscape) break;
  }
}

void KeyFeeder::deliver_all(Display& d) {
  release(d);
  while (!pending_.empty()) {
    press(d, pending_.front());
    pending_.pop_front();
  }
}

}  // namespace ag
