#include "driver/show.h"

#include <zlib.h>

#include <array>
#include <cstdio>

#include "scenes/scenes.h"

namespace ag {

std::string_view scene_name(SceneId s) {
  static constexpr std::array<std::string_view, kSceneCount> names = {
      "bolts", "terrain", "globe", "cardflip", "drift", "spiral", "noisereveal"};
  return names[static_cast<std::size_t>(s)];
}

u32 crc32_of(const void* data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32_z(crc, static_cast<const Bytef*>(data), size);
  return static_cast<u32>(crc);
}

std::string crc_hex(u32 crc) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", crc);
  return buf;
}

Show::Show(Host& host, TraceSink trace, Clip clip)
    : host_(host), trace_(std::move(trace)), clip_(clip), seen_(clip.first == SceneId::Bolts && !clip.from) {
  m_.display.set_observer(this);
}

Show::Show(Host& host, TraceSink trace, Clip clip, const SceneStart& start)
    : m_(start.machine), host_(host), trace_(std::move(trace)), clip_(clip), resume_at_(start.scene),
      seen_(false), polls_(start.polls), presents_(start.presents) {
  m_.display.set_observer(this);
}

Show::~Show() { m_.display.set_observer(nullptr); }

bool Show::reached(const Mark& m) const {
  return reaches(Mark{static_cast<int>(scene_), m_.display.cycles(), presents_}, m);
}

bool Show::traced() const {
  if (!trace_from_) return seen_;
  return scene_ >= clip_.first && reached(*trace_from_);
}

void Show::emit(const std::string& line) {
  if (trace_ && traced()) trace_(line);
}

void Show::begin_seeing() {
  seen_ = true;
  host_.shown_from(m_.display, presents_);
}

void Show::abandon() {
  abandoned_ = true;
  m_.display.stop();
}

void Show::about_to_change() {
  // A clip that ends within a scene: its last picture is the one before
  // this change, which never happens.
  if (seen_ && clip_.until && reached(*clip_.until)) {
    stopped_ = true;
    m_.display.stop();
  }
}

std::string Show::screen_crcs() const {
  const auto& d = m_.display;
  return "screen=" + crc_hex(crc32_of(d.screen().data(), d.screen().size())) +
         " dac=" + crc_hex(crc32_of(d.dac().data(), d.dac().size()));
}

std::string Show::state_crcs() const {
  return "data=" + crc_hex(crc32_of(m_.db.bytes().data(), m_.db.bytes().size())) +
         " back=" + crc_hex(crc32_of(m_.back.data(), kPageBytes)) +
         " work=" + crc_hex(crc32_of(m_.work.data(), kPageBytes)) + " " + screen_crcs();
}

void Show::display_changed(Change c) {
  if (c == Change::Present) ++presents_;
  // A clip that starts within a scene starts with this change.
  const bool starts = !seen_ && clip_.from && scene_ >= clip_.first && reached(*clip_.from);
  if (starts) {
    begin_seeing();
    host_.scene_begins(scene_);
  }
  if (c == Change::Present && trace_ && traced())
    emit("present " + std::to_string(presents_) + " " + std::string(scene_name(scene_)) + " " +
         std::to_string(frame_) + " " + screen_crcs());
  if (seen_ && !starts) host_.shown(m_.display, c);
}

void Show::before_poll() {
  in_poll_ = true;
  host_.before_poll(m_.display, ++polls_);
  in_poll_ = false;
}

void Show::key_delivered(u8 scan_code) {
  if (abandoned_) return;
  // Outside a poll an event waits for the next one (or for the key wait,
  // which a replay treats the same way).
  if (keys_) keys_(in_poll_ ? polls_ : polls_ + 1, scan_code);
}

void Show::wait_for_key() { host_.wait_for_key(m_.display); }

bool Show::frame_loop(const std::function<void()>& body, const std::function<void()>& after) {
  for (frame_ = 1;; ++frame_) {
    body();
    // A stopped display (the clip's end, a run left for a seek) ends the
    // scene here, without a poll.
    if (m_.display.stopped()) return false;
    if (m_.display.escape_down()) {
      escaped_ = true;
      emit("escape " + std::string(scene_name(scene_)) + " " + std::to_string(frame_) +
           " poll=" + std::to_string(polls_));
      return false;
    }
    m_.db.frame_counter() = static_cast<u16>(m_.db.frame_counter() - 1);
    if (m_.db.frame_counter() == 0) return true;
    if (after) after();
  }
}

bool Show::play_scene(SceneId id) {
  using Scene = bool (*)(Show&);
  static constexpr std::array<Scene, kSceneCount> scenes = {bolts,  terrain, globe,       cardflip,
                                                            drift,  spiral,  noise_reveal};
  scene_ = id;
  frame_ = 0;
  if (starts_) starts_(id, polls_, presents_, m_);
  if (seen_ && clip_.until && reached(*clip_.until)) {
    stopped_ = true;
    return false;
  }
  if (!seen_ && id >= clip_.first && (!clip_.from || reached(*clip_.from))) begin_seeing();
  if (seen_) host_.scene_begins(id);
  if (!scenes[static_cast<std::size_t>(id)](*this) || m_.display.stopped()) return false;
  if (trace_ && traced()) emit("scene-end " + std::string(scene_name(id)) + " " + state_crcs());
  return true;
}

void Show::finish_show() {
  // A clip that stopped before the show's own end writes no end line: its
  // trace holds only what the whole show writes for its scenes.
  if (abandoned_) return;
  if (m_.display.stopped()) m_.display.resume();
  if (trace_ && traced() && !stopped_)
    emit("end polls=" + std::to_string(polls_) + " presents=" + std::to_string(presents_) + " " + state_crcs());
  m_.display.wait_key();
  // Left while it waited for its key (a seek from the end).
  if (abandoned_) return;
  m_.display.set_text_mode();
  host_.show_ended(m_.display);
}

int Show::run() {
  int first = 0;
  if (resume_at_) {
    first = static_cast<int>(*resume_at_);
  } else {
    m_.display.set_graphics_mode();
    // BackPage is the target page of every drawing routine from here on;
    // the scenes pass it explicitly.
    m_.display.set_palette(palette_in(m_.db, at::palette_bolts));
  }
  for (int s = first; s < kSceneCount; ++s) {
    const auto id = static_cast<SceneId>(s);
    if (!play_scene(id)) break;
    if (id == clip_.last) {
      stopped_ = id != SceneId::NoiseReveal;
      break;
    }
  }
  finish_show();
  return 0;
}

}  // namespace ag
