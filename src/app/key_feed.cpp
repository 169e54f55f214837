#include "app/key_feed.h"

#include <algorithm>

#include "display/display.h"

namespace ag {

void KeyFeed::push(u8 code) {
  queue_.push_back(code);
  // The newest events matter most, as they make the key state; an Esc
  // tapped on its way to the show stays whatever comes after it.
  while (queue_.size() > kLimit) {
    const auto oldest =
        std::find_if(queue_.begin(), queue_.end(), [](u8 c) { return (c & 0x7F) != Display::kEscape; });
    if (oldest == queue_.end()) break;
    queue_.erase(oldest);
  }
}

void KeyFeed::key(u8 make_code, bool down, bool repeat) {
  if (repeat) return;
  if (make_code == Display::kEscape) {
    if (down && escape_pending_) {
      drop_escape_release_ = true;
      return;
    }
    if (!down && drop_escape_release_) {
      drop_escape_release_ = false;
      return;
    }
    if (down) {
      escape_pending_ = true;
      escape_released_ = false;
    } else if (escape_pending_) {
      escape_released_ = true;
    }
  } else if (escape_pending_ && !escape_released_) {
    // Sent while Esc is down: this key is the last one at the poll.
    escape_pending_ = false;
  }
  push(down ? make_code : static_cast<u8>(make_code | 0x80));
}

void KeyFeed::tap() {
  key(Display::kEscape, true);
  key(Display::kEscape, false);
}

void KeyFeed::clear() {
  queue_.clear();
  escape_pending_ = escape_released_ = drop_escape_release_ = false;
}

void KeyFeed::deliver(Display& d, bool at_poll) {
  bool escape_pressed = false;
  while (!queue_.empty()) {
    const u8 code = queue_.front();
    // This poll sees the Esc held; its release and the rest wait.
    if (at_poll && escape_pressed && code == (Display::kEscape | 0x80)) return;
    queue_.pop_front();
    d.key_event(code);
    if (code == Display::kEscape) {
      escape_pressed = true;
      escape_pending_ = escape_released_ = false;
    }
  }
}

void KeyFeed::deliver_at_poll(Display& d) { deliver(d, true); }

void KeyFeed::deliver_all(Display& d) { deliver(d, false); }

}  // namespace ag
