#include "app/key_feed.h"

#include <algorithm>

#include "display/display.h"

namespace ag {

void KeyFeed::push(u8 code) {
  queue_.push_back(code);
  // The newest events matter most, as they make the key state; an Esc on
  // its way to the show stays whatever comes after it.
  while (queue_.size() > kLimit) {
    const auto oldest = std::find_if(queue_.begin(), queue_.end(), [](u8 c) { return c != Display::kEscape; });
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
    if (down) escape_pending_ = true;
  }
  push(down ? make_code : static_cast<u8>(make_code | 0x80));
}

void KeyFeed::tap() {
  key(Display::kEscape, true);
  key(Display::kEscape, false);
}

void KeyFeed::clear() {
  queue_.clear();
  escape_pending_ = false;
  drop_escape_release_ = false;
}

void KeyFeed::deliver(Display& d, bool stop_at_escape) {
  while (!queue_.empty()) {
    const u8 code = queue_.front();
    queue_.pop_front();
    d.key_event(code);
    if (code == Display::kEscape) {
      escape_pending_ = false;
      // This poll sees it held; its release and the rest wait.
      if (stop_at_escape) return;
    }
  }
}

void KeyFeed::deliver_at_poll(Display& d) { deliver(d, true); }

void KeyFeed::deliver_all(Display& d) { deliver(d, false); }

}  // namespace ag
