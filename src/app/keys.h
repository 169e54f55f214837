#pragma once
// Scripted key events for --keys: "NAME-down@pN" / "NAME-up@pN", applied just
// before the N-th Esc poll of the show.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/types.h"

namespace ag {

// A session's limits: a key list or file of more events, or a key file of
// more bytes, is refused with a message that names the limit. A show
// played with a key pressed and released at every one of its polls stays
// well inside them.
inline constexpr std::size_t kMaxKeyEvents = 100000;
inline constexpr std::size_t kMaxKeyFileBytes = 4 * 1024 * 1024;

struct KeyEvent {
  unsigned poll;  // 1-based
  u8 scan_code;   // set-1 make code, | 0x80 for a release
};

// Set-1 make code of a key name: esc, space, enter, a..z, 0..9, f1..f12,
// the names key_name() gives, or xHH for any make code HH (hex, 01..7f).
std::optional<u8> scan_code_of(std::string_view name);
// The name of a make code, as scan_code_of() reads it back.
std::string key_name(u8 make_code);
// One event as a --keys item: NAME-down@pN or NAME-up@pN.
std::string format_key_event(const KeyEvent& e);

// Parses a comma-separated list; on error returns nullopt and sets `error`
// to a message naming the bad item. Events come back sorted by poll, keeping
// the order given for events at the same poll.
std::optional<std::vector<KeyEvent>> parse_keys(std::string_view list, std::string& error);

// A key file: events one a line or comma-separated, blank lines and lines
// starting with # ignored. An error names the line. No events is fine (a
// session in which no key was pressed).
std::optional<std::vector<KeyEvent>> parse_key_file(std::string_view text, std::string& error);
// The events as a key file, one a line.
std::string key_file(const std::vector<KeyEvent>& events);

}  // namespace ag

namespace ag {

class Display;

// Feeds scripted events into the display at their polls.
class KeyScript {
 public:
  explicit KeyScript(std::vector<KeyEvent> events) : events_(std::move(events)) {}
  // Applies every event due at or before `poll`.
  void apply(Display& d, unsigned poll);
  // Applies every remaining event (the show is waiting for a key).
  void apply_rest(Display& d);
  bool done() const { return next_ >= events_.size(); }

 private:
  std::vector<KeyEvent> events_;
  std::size_t next_ = 0;
};

}  // namespace ag
