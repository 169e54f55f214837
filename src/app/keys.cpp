/*
 * Turns key lists and key files into events sorted by poll, writes events back in the same
 * notation, and feeds them to the display. parse_key_file hands each line to parse_keys, which
 * finds codes through scan_code_of; key_name reads the same table the other way, so a new name
 * works in both directions. KeyScript walks its events with one index that only moves forward, and
 * so relies on the order the parsers leave.
 */
#include "app/keys.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "picture/message.h"

namespace ag {

namespace {

// Names of the make codes a PC keyboard sends, by code; empty where none.
// Keys sent with an E0 prefix share the code of the keypad key they
// duplicate, as the show sees them: "up" is also keypad 8.
constexpr std::array<std::string_view, 0x5E> kKeyNames = {
    "",         "esc",        "1",      "2",          "3",         "4",     "5",     "6",
    "7",        "8",          "9",      "0",          "minus",     "equals", "backspace", "tab",
    "q",        "w",          "e",      "r",          "t",         "y",     "u",     "i",
    "o",        "p",          "lbracket", "rbracket", "enter",     "ctrl",  "a",     "s",
    "d",        "f",          "g",      "h",          "j",         "k",     "l",     "semicolon",
    "apostrophe", "grave",    "lshift", "backslash",  "z",         "x",     "c",     "v",
    "b",        "n",          "m",      "comma",      "period",    "slash", "rshift", "kpstar",
    "alt",      "space",      "capslock", "f1",       "f2",        "f3",    "f4",    "f5",
    "f6",       "f7",         "f8",     "f9",         "f10",       "numlock", "scrolllock", "home",
    "up",       "pgup",       "kpminus", "left",      "kp5",       "right", "kpplus", "end",
    "down",     "pgdn",       "insert", "delete",     "",          "",      "oem102", "f11",
    "f12",      "",           "",       "lgui",       "rgui",      "menu",
};

// Sets the message and gives a value either parser can return directly.
std::nullopt_t too_many(std::string& error) {
  error = "more than " + std::to_string(kMaxKeyEvents) + " key events, the most a session may hold";
  return std::nullopt;
}

}  // namespace

std::optional<u8> scan_code_of(std::string_view name) {
  // Gaps in the table are empty strings, so an empty name would otherwise match the first gap,
  // code 0x54.
  if (name.empty()) return std::nullopt;
  for (std::size_t code = 1; code < kKeyNames.size(); ++code)
    if (kKeyNames[code] == name) return static_cast<u8>(code);
  // xHH: any make code.
  if (name.size() == 3 && name[0] == 'x') {
    unsigned code = 0;
    auto [ptr, ec] = std::from_chars(name.data() + 1, name.data() + 3, code, 16);
    // Both digits must be used up: "x1c" gives 0x1c, the same as "enter", while "x1g" stops after
    // one digit and is refused. Codes above 0x7F are out because the top bit marks a release.
    if (ec == std::errc() && ptr == name.data() + 3 && code >= 1 && code <= 0x7F) return static_cast<u8>(code);
  }
  return std::nullopt;
}

std::string key_name(u8 make_code) {
  // A release names the same key as its press: 0x9c becomes 0x1c, "enter".
  make_code &= 0x7F;
  if (make_code < kKeyNames.size() && !kKeyNames[make_code].empty()) return std::string(kKeyNames[make_code]);
  char buf[8];
  std::snprintf(buf, sizeof buf, "x%02x", make_code);
  return buf;
}

std::string format_key_event(const KeyEvent& e) {
  // For example, poll 12 with code 0x9c gives "enter-up@p12".
  return key_name(e.scan_code) + ((e.scan_code & 0x80) ? "-up@p" : "-down@p") + std::to_string(e.poll);
}

std::optional<std::vector<KeyEvent>> parse_keys(std::string_view list, std::string& error) {
  std::vector<KeyEvent> events;
  auto fail = [&](std::string_view item, const char* why) {
    error = "bad key event " + in_quotes(item) + ": " + why;
    return std::nullopt;
  };
  if (list.empty()) {
    error = "empty key list";
    return std::nullopt;
  }
  std::size_t start = 0;
  // The <= lets a trailing comma produce one last, empty item, which is then refused as malformed;
  // without a further comma, start goes to size + 1 and ends the loop.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    start = comma == std::string_view::npos ? list.size() + 1 : comma + 1;
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    std::size_t at = item.find('@');
    // Takes the last dash before the @. In "enter-down@p12" the dash is at 5 and the @ at 10,
    // giving "enter", "down" and "p12".
    std::size_t dash = item.rfind('-', at);
    if (at == std::string_view::npos || dash == std::string_view::npos) return fail(item, "expected NAME-down@pN or NAME-up@pN");
    std::string_view name = item.substr(0, dash);
    std::string_view action = item.substr(dash + 1, at - dash - 1);
    std::string_view when = item.substr(at + 1);
    auto code = scan_code_of(name);
    if (!code) return fail(item, "unknown key name (esc, space, enter, a-z, 0-9, f1-f12, up, ... or xHH)");
    if (action != "down" && action != "up") return fail(item, "expected down or up");
    if (when.size() < 2 || when[0] != 'p') return fail(item, "expected a poll number pN");
    unsigned poll = 0;
    auto [ptr, ec] = std::from_chars(when.data() + 1, when.data() + when.size(), poll);
    // Trailing characters as in "p12x", a number too large for unsigned, and poll 0 all end here.
    if (ec != std::errc() || ptr != when.data() + when.size() || poll == 0)
      return fail(item, "poll number must be a whole number from 1");
    // Tested before adding, so a list of exactly kMaxKeyEvents passes and one more event fails.
    if (events.size() == kMaxKeyEvents) return too_many(error);
    events.push_back({poll, static_cast<u8>(action == "up" ? (*code | 0x80) : *code)});
  }
  // Stable, so "a-down@p3,a-up@p3" keeps the press ahead of its release.
  std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.poll < b.poll; });
  return events;
}

std::optional<std::vector<KeyEvent>> parse_key_file(std::string_view text, std::string& error) {
  std::vector<KeyEvent> events;
  unsigned number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline empties text, which ends the loop after that line is handled.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Counted before blank and comment lines are skipped, so the number in an error matches the
    // file.
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string why;
    auto parsed = parse_keys(line, why);
    if (!parsed) {
      error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    // events never exceeds the limit, so the subtraction cannot wrap below zero.
    if (parsed->size() > kMaxKeyEvents - events.size()) return too_many(error);
    events.insert(events.end(), parsed->begin(), parsed->end());
  }
  // Each line comes back sorted only within itself; this puts lines given out of order into poll
  // order, with ties in file order.
  std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.poll < b.poll; });
  return events;
}

// No events give an empty text, which parse_key_file accepts as an empty session.
std::string key_file(const std::vector<KeyEvent>& events) {
  std::string text;
  for (const KeyEvent& e : events) text += format_key_event(e) + "\n";
  return text;
}

}  // namespace ag

#include "display/display.h"

namespace ag {

// Compares with <= so that events for polls that were passed over still go out at the next call,
// in order, rather than blocking those behind them.
void KeyScript::apply(Display& d, unsigned poll) {
  while (next_ < events_.size() && events_[next_].poll <= poll) d.key_event(events_[next_++].scan_code);
}

// Ignores poll numbers, so events meant for later polls are sent now and are not sent again by
// apply.
void KeyScript::apply_rest(Display& d) {
  while (next_ < events_.size()) d.key_event(events_[next_++].scan_code);
}

}  // namespace ag
