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
    : host_(host), trace_(std::move(trace)), clip_(clip), seen_(clip.first == SceneId::Bolts) {
  m_.display.set_observer(this);
}

Show::~Show() { m_.display.set_observer(nullptr); }

void Show::emit(const std::string& line) {
  if (trace_ && seen_) trace_(line);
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
  if (c == Change::Present) {
    ++presents_;
    if (trace_ && seen_)
      emit("present " + std::to_string(presents_) + " " + std::string(scene_name(scene_)) + " " +
           std::to_string(frame_) + " " + screen_crcs());
  }
  if (seen_) host_.shown(m_.display, c);
}

void Show::before_poll() {
  in_poll_ = true;
  host_.before_poll(m_.display, ++polls_);
  in_poll_ = false;
}

void Show::key_delivered(u8 scan_code) {
  // Outside a poll an event waits for the next one (or for the key wait,
  // which a replay treats the same way).
  if (keys_) keys_(in_poll_ ? polls_ : polls_ + 1, scan_code);
}

void Show::wait_for_key() { host_.wait_for_key(m_.display); }

bool Show::frame_loop(const std::function<void()>& body, const std::function<void()>& after) {
  for (frame_ = 1;; ++frame_) {
    body();
    if (m_.display.escape_down()) {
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
  if (id == clip_.first && !seen_) {
    seen_ = true;
    host_.shown_from(m_.display, presents_);
  }
  if (seen_) host_.scene_begins(id);
  if (!scenes[static_cast<std::size_t>(id)](*this)) return false;
  if (trace_ && seen_) emit("scene-end " + std::string(scene_name(id)) + " " + state_crcs());
  return true;
}

void Show::finish_show() {
  // A clip that stopped before the show's own end writes no end line: its
  // trace holds only what the whole show writes for its scenes.
  if (trace_ && seen_ && !stopped_)
    emit("end polls=" + std::to_string(polls_) + " presents=" + std::to_string(presents_) + " " + state_crcs());
  m_.display.wait_key();
  m_.display.set_text_mode();
  host_.show_ended(m_.display);
}

int Show::run() {
  m_.display.set_graphics_mode();
  // BackPage is the target page of every drawing routine from here on; the
  // scenes pass it explicitly.
  m_.display.set_palette(palette_in(m_.db, at::palette_bolts));
  for (int s = 0; s < kSceneCount; ++s) {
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
