#pragma once
// Key events between the show's polls, for the frontends that get presses
// and releases (the window, the page). The show reads the keyboard only at
// its Esc polls, and some stretches poll nothing for seconds (the palette
// morph, a scene's set-up): events wait here until then.
//
// Esc always lands. A press of Esc is held for the show: its release (and
// what comes after it) waits for the poll after the one that sees the
// press, so even a tap shorter than any frame is seen as Esc held, and that
// poll ends the show. Until then the Esc is pending; a second Esc
// meanwhile (press and release) adds nothing. Another key pressed or let
// go while Esc is still down is the last key the keyboard sent, as on the
// machine the show was written for: the poll sees that key, not Esc.
#include <deque>

#include "display/types.h"

namespace ag {

class Display;

class KeyFeed {
 public:
  // Without polls events pile up; past this the oldest go (never a
  // pending Esc).
  static constexpr std::size_t kLimit = 64;

  // A key went down or up. Auto-repeat queues nothing.
  void key(u8 make_code, bool down, bool repeat = false);
  // A tap that stands for Esc (the page's picture): a press and release.
  void tap();
  void clear();
  bool empty() const { return queue_.empty(); }
  // An Esc press waits for the show to see it.
  bool escape_pending() const { return escape_pending_; }

  // Before an Esc poll: the waiting events in order, up to the release of
  // an Esc whose press goes in this poll.
  void deliver_at_poll(Display& d);
  // The show waits for a key: every waiting event.
  void deliver_all(Display& d);

 private:
  void push(u8 code);
  void deliver(Display& d, bool at_poll);

  std::deque<u8> queue_;
  bool escape_pending_ = false;
  bool escape_released_ = false;      // the pending Esc's release is queued
  bool drop_escape_release_ = false;  // of a second Esc while one was pending
};

}  // namespace ag
