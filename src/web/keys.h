#pragma once
// The keyboard of the page: the browser's key codes (KeyboardEvent.code, a
// key's position, independent of the layout) to the make codes of the PC
// keyboard's scan-code set 1, the same codes the window sends; and the feed
// that hands key events to the display at its polls.
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "display/types.h"

namespace ag {

class Display;

// Make code of a key, or nothing for keys the PC keyboard has no single
// code for. Keys sent with an E0 prefix give the code after it, as in the
// window.
std::optional<u8> set1_code_of_dom(std::string_view code);

// Every known key as "Code make\n" lines, for the page's script to look up
// without calling in for each event.
std::string dom_key_table();

// Key events between polls. A press or release waits for the next poll (or
// key wait). Auto-repeat queues nothing. A tap on the picture is a press and
// release of Esc whose release waits for a poll after the press, so that
// even the shortest tap is seen as Esc held and ends the show.
class KeyFeed {
 public:
  static constexpr std::size_t kLimit = 64;

  void key(u8 make_code, bool down, bool repeat);
  void tap();
  void clear() { queue_.clear(); }
  bool empty() const { return queue_.empty(); }
  // Hands the waiting events to the display, up to a tap's release whose
  // press went in the same call.
  void deliver(Display& d);

 private:
  struct Event {
    u8 code;
    bool tap_release;
  };
  void push(Event e);
  std::deque<Event> queue_;
};

}  // namespace ag
