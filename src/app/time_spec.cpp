/*
 * Converts between the viewer's text for a moment and a TimeSpec. parse_time_spec takes a leading
 * letter as the start of a scene name, which runs to the first plus sign; the rest goes to
 * clock_seconds, which splits it at the colons and has plain_number read each part. A failure
 * travels up as an empty optional, and only parse_time_spec words the error. format_time_spec goes
 * the other way, keeping milliseconds.
 */
#include "app/time_spec.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "picture/message.h"

namespace ag {

namespace {

constexpr double kLongestTime = 24 * 3600.0;

// Digits with an optional fraction: "31", "31.5", ".5".
std::optional<double> plain_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double whole = 0, scale = 1;
  bool point = false, digits = false;
  for (char c : s) {
    // A second point fails this test and is then refused as a non-digit.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits = true;
    if (point) {
      // Each digit after the point weighs a tenth of the one before: 31.25 is 31 + 2 * 0.1 + 5 *
      // 0.01.
      scale /= 10;
      whole += (c - '0') * scale;
    } else {
      whole = whole * 10 + (c - '0');
      // Checked at each digit, so a very long number stops here instead of growing to infinity.
      if (whole > kLongestTime) return std::nullopt;
    }
  }
  // A lone point has no digits and is no number.
  if (!digits) return std::nullopt;
  return whole;
}

// [[H:]M:]S with S (and M after an hour) below 60.
std::optional<double> clock_seconds(std::string_view s) {
  std::vector<std::string_view> parts;
  // An empty part, as in "1:" or ":30", is kept in the list so that plain_number refuses it.
  for (std::size_t from = 0;;) {
    const std::size_t colon = s.find(':', from);
    parts.push_back(s.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  double total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!last && parts[i].find('.') != std::string_view::npos) return std::nullopt;
    const auto v = plain_number(parts[i]);
    if (!v) return std::nullopt;
    // The first part may be 60 or more: "90:00" is 5400 seconds.
    if (i > 0 && *v >= 60) return std::nullopt;
    // "1:02:03" goes 1, 62, 3723.
    total = total * 60 + *v;
  }
  // Needed besides the limit on single parts: in "24:00:01" each part passes, but the sum is
  // 86401.
  if (total > kLongestTime) return std::nullopt;
  return total;
}

std::optional<SceneId> scene_named(std::string_view name) {
  // Only the typed name is lowered, so scene_name must give lower case for a match.
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int s = 0; s < kSceneCount; ++s)
    if (scene_name(static_cast<SceneId>(s)) == lower) return static_cast<SceneId>(s);
  return std::nullopt;
}

}  // namespace

std::optional<TimeSpec> parse_time_spec(std::string_view text, std::string& error) {
  TimeSpec t;
  std::string_view clock = text;
  if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
    const std::size_t plus = text.find('+');
    const std::string_view name = text.substr(0, plus);
    t.scene = scene_named(name);
    if (!t.scene) {
      error = "no scene is called " + in_quotes(name);
      return std::nullopt;
    }
    // A bare scene name keeps seconds at 0; "globe+" goes on with an empty clock and fails.
    if (plus == std::string_view::npos) return t;
    clock = text.substr(plus + 1);
  }
  const auto seconds = clock_seconds(clock);
  if (!seconds) {
    error = "a time is S, M:SS or H:MM:SS in digits (the parts after the first below 60, a fraction only on the last)";
    return std::nullopt;
  }
  t.seconds = *seconds;
  return t;
}

std::string format_time_spec(const TimeSpec& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", t.seconds);
  std::string s = buf;
  // 31.500 -> 31.5, 12.000 -> 12
  s.erase(s.find_last_not_of('0') + 1);
  // The trimming stopped at the point, so zeros of the whole part survive: 10.000 became "10." and
  // now "10".
  if (s.back() == '.') s.pop_back();
  if (!t.scene) return s;
  const std::string name(scene_name(*t.scene));
  return t.seconds > 0 ? name + "+" + s : name;
}

}  // namespace ag
