#pragma once
// The browser frontend: plays the show on a canvas, paced in real time by
// the display's virtual refresh exactly as the window is, yielding to the
// browser between pictures (the page is built with Asyncify, so a wait is
// an `await` of the next animation frame and the show's code stays as it
// is). The page's script (page.js) draws, reads keys and shows messages.
#include <array>
#include <string>

#include "driver/host.h"
#include "app/keys.h"
#include "picture/layout.h"
#include "picture/pacing.h"
#include "web/keys.h"

namespace ag {

// The page's state (body[data-state]: playing, waiting, over, error, bench)
// with the text of its message.
void set_page_state(const std::string& state, const std::string& text);
// Text into the page element with this id (trace, bench).
void put_page_text(const std::string& id, const std::string& text);

class WebHost final : public Host {
 public:
  WebHost(std::vector<KeyEvent> keys, KeyFeed& feed);

  void shown(const Display& d, DisplayObserver::Change change) override;
  void before_poll(Display& d, unsigned poll) override;
  void wait_for_key(Display& d) override;
  void show_ended(const Display& d) override;

  // The raw screenshot of the picture on the canvas.
  std::vector<u8> raw_png() const;

 private:
  void show_picture(const Display& d);

  Presenter presenter_;
  KeyScript script_;
  KeyFeed& feed_;
  ScanlineImage scanlines_{};
  std::array<u32, kScanlinePixels> rgba_{};  // the canvas's byte order
  ScreenPage shown_screen_{};
  std::array<u32, 256> shown_palette_{};
  bool first_ = true;
};

}  // namespace ag
