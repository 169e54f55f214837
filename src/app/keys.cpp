#include "app/keys.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace ag {

std::optional<u8> scan_code_of(std::string_view name) {
  if (name == "esc") return 0x01;
  if (name == "space") return 0x39;
  if (name == "enter") return 0x1C;
  if (name.size() != 1) return std::nullopt;
  char c = name[0];
  // Set-1 make codes of the letter keys in alphabetical order.
  static constexpr std::array<u8, 26> letters = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return letters[static_cast<std::size_t>(c - 'a')];
  if (c >= '1' && c <= '9') return static_cast<u8>(0x02 + (c - '1'));
  if (c == '0') return 0x0B;
  return std::nullopt;
}

std::optional<std::vector<KeyEvent>> parse_keys(std::string_view list, std::string& error) {
  std::vector<KeyEvent> events;
  auto fail = [&](std::string_view item, const char* why) {
    error = "bad key event '" + std::string(item) + "': " + why;
    return std::nullopt;
  };
  if (list.empty()) {
    error = "empty key list";
    return std::nullopt;
  }
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    start = comma == std::string_view::npos ? list.size() + 1 : comma + 1;
    std::size_t at = item.find('@');
    std::size_t dash = item.rfind('-', at);
    if (at == std::string_view::npos || dash == std::string_view::npos) return fail(item, "expected NAME-down@pN or NAME-up@pN");
    std::string_view name = item.substr(0, dash);
    std::string_view action = item.substr(dash + 1, at - dash - 1);
    std::string_view when = item.substr(at + 1);
    auto code = scan_code_of(name);
    if (!code) return fail(item, "unknown key name (esc, space, enter, a-z, 0-9)");
    if (action != "down" && action != "up") return fail(item, "expected down or up");
    if (when.size() < 2 || when[0] != 'p') return fail(item, "expected a poll number pN");
    unsigned poll = 0;
    auto [ptr, ec] = std::from_chars(when.data() + 1, when.data() + when.size(), poll);
    if (ec != std::errc() || ptr != when.data() + when.size() || poll == 0)
      return fail(item, "poll number must be a whole number from 1");
    events.push_back({poll, static_cast<u8>(action == "up" ? (*code | 0x80) : *code)});
  }
  std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.poll < b.poll; });
  return events;
}

}  // namespace ag

#include "display/display.h"

namespace ag {

void KeyScript::apply(Display& d, unsigned poll) {
  while (next_ < events_.size() && events_[next_].poll <= poll) d.key_event(events_[next_++].scan_code);
}

void KeyScript::apply_rest(Display& d) {
  while (next_ < events_.size()) d.key_event(events_[next_++].scan_code);
}

}  // namespace ag
