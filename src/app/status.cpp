/*
 * Turns a virtual time and the playback state into the words the viewer reads. A headless pass
 * supplies the timeline; moment_text fits a picture's time into it, line adds the look and the
 * state, and title puts a prefix before that line and sometimes a key hint after it. An unexpired
 * notice replaces the whole line. Parts are joined by add, which skips empty ones, so a missing
 * timeline or state leaves no stray separator.
 */
#include "app/status.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/player.h"
#include "driver/show.h"

namespace ag {

// Relies on the scenes being in order of their beginning, since the last match wins: with begins
// 0, 100 and 200, cycle 150 gives the second.
std::optional<SceneId> ShowTimeline::scene_at(u64 cycles) const {
  std::optional<SceneId> at;
  // A change at the very cycle a scene begins is that scene's set-up.
  for (const Scene& s : scenes)
    if (s.begins <= cycles) at = s.id;
  // A time before the first scene still gets that scene, so only an empty timeline gives none.
  if (!at && !scenes.empty()) at = scenes.front().id;
  return at;
}

ShowTimeline measure_show(unsigned fps, Clip clip) { return map_show(fps, clip).timeline(clip); }

std::string_view scene_title(SceneId s) {
  // Indexed by the enum's value with no range check, so the order must follow SceneId.
  static constexpr std::array<std::string_view, kSceneCount> names = {"Bolts", "Terrain", "Globe",      "CardFlip",
                                                                       "Drift", "Spiral",  "NoiseReveal"};
  return names[static_cast<std::size_t>(s)];
}

std::string clock_text(double seconds) {
  // Negative seconds count as 0. 3725.9 becomes 3725 and reads 1:02:05.
  const long whole = seconds > 0 ? static_cast<long>(std::floor(seconds)) : 0;
  char buf[32];
  if (whole >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", whole / 60, whole % 60);
  return buf;
}

namespace {

constexpr std::string_view kSeparator = " \u00b7 ";  // a middle dot

double seconds_of(u64 cycles) { return static_cast<double>(cycles) / static_cast<double>(Display::kDotClock); }

void add(std::string& to, std::string_view part) {
  if (part.empty()) return;
  if (!to.empty()) to += kSeparator;
  to += part;
}

}  // namespace

std::string moment_text(const ShowTimeline& timeline, u64 cycles) {
  std::string s;
  if (!timeline.known()) return s;
  // known() has made sure that end lies after origin, which clamp needs.
  const u64 at = std::clamp(cycles, timeline.origin, timeline.end);
  if (const auto scene = timeline.scene_at(at)) add(s, scene_title(*scene));
  // Both times count from the clip's origin: a clip from 10 s to 58 s, seen at 24 s, reads 0:14 /
  // 0:48.
  add(s, clock_text(seconds_of(at - timeline.origin)) + " / " + clock_text(seconds_of(timeline.end - timeline.origin)));
  return s;
}

std::string ViewerStatus::state(const ViewClock& clock) const {
  // Waiting for the key, nothing else matters: the show is over.
  if (waiting_) return taps_ ? "the end, press or tap to leave" : "the end, press any key";
  std::string s = playback_status(clock, keyboard_);
  if (escape_pending_) s += std::string(s.empty() ? "" : ", ") + "ending at the next chance";
  return s;
}

std::string ViewerStatus::line(const ViewClock& clock, Nanos now) const {
  if (!notice_.empty() && now < notice_until_) return notice_;
  // Until a first picture is reported, the clip's start stands in for it.
  std::string s = moment_text(timeline_, shown_.value_or(timeline_.origin));
  add(s, std::string(look_name(look_)) + " look");
  add(s, state(clock));
  return s;
}

std::string ViewerStatus::title(const ViewClock& clock, Nanos now, bool hint) const {
  std::string t = "afterglow - " + line(clock, now);
  const bool notice = !notice_.empty() && now < notice_until_;
  if (hint && keyboard_ && !clock.paused() && !waiting_ && !notice) t += " - " + playback_hint();
  return t;
}

}  // namespace ag
