// The page's keyboard: browser key codes to the show's set-1 codes, and the
// feed that holds events for the display's polls.
#include "web/keys.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "app/keys.h"
#include "display/display.h"

namespace ag {
namespace {

TEST(PageKeys, BrowserCodesGiveTheWindowsMakeCodes) {
  // The keys a viewer reaches for, and one of each block.
  const struct {
    const char* code;
    const char* name;  // as --keys names it
  } cases[] = {{"Escape", "esc"}, {"Space", "space"}, {"Enter", "enter"}, {"KeyA", "a"}, {"KeyZ", "z"},
               {"Digit0", "0"},   {"F1", "f1"},       {"F12", "f12"},     {"Tab", "tab"}};
  for (const auto& c : cases) {
    const auto code = set1_code_of_dom(c.code);
    ASSERT_TRUE(code) << c.code;
    EXPECT_EQ(code, scan_code_of(c.name)) << c.code;
  }
  EXPECT_EQ(set1_code_of_dom("ArrowUp"), set1_code_of_dom("Numpad8"));  // the E0 prefix dropped, as in the window
  EXPECT_FALSE(set1_code_of_dom("Fn"));
  EXPECT_FALSE(set1_code_of_dom("escape"));

  // The table the page's script reads back: every line "Code make", each
  // code once, every make code a press.
  std::istringstream table(dom_key_table());
  std::set<std::string> codes;
  std::string code;
  int make = 0;
  while (table >> code >> make) {
    EXPECT_TRUE(codes.insert(code).second) << code << " twice";
    EXPECT_EQ(set1_code_of_dom(code), make) << code;
    EXPECT_TRUE(make > 0 && make < 0x80) << code;
  }
  EXPECT_GT(codes.size(), 100u);
}

// Every event the feed hands the display, in order.
struct Seen : DisplayObserver {
  std::vector<u8> codes;
  void key_delivered(u8 code) override { codes.push_back(code); }
};

TEST(PageKeys, TheFeedHoldsEventsForThePollAndDropsRepeats) {
  Display d;
  Seen seen;
  d.set_observer(&seen);
  KeyFeed feed;
  feed.key(0x39, true, false);
  feed.key(0x39, true, true);  // auto-repeat
  feed.key(0x39, false, false);
  EXPECT_TRUE(seen.codes.empty());  // nothing before the poll
  feed.deliver(d);
  EXPECT_EQ(seen.codes, (std::vector<u8>{0x39, 0x39 | 0x80}));
  EXPECT_TRUE(feed.empty());

  // Without polls only the newest events are kept.
  seen.codes.clear();
  std::vector<u8> sent;
  for (int i = 0; i < 200; ++i) {
    sent.push_back(static_cast<u8>((0x10 + i % 8) | (i % 2 ? 0x80 : 0)));
    feed.key(static_cast<u8>(0x10 + i % 8), i % 2 == 0, false);
  }
  feed.deliver(d);
  EXPECT_EQ(seen.codes, std::vector<u8>(sent.end() - KeyFeed::kLimit, sent.end()));
}

TEST(PageKeys, ATapIsEscHeldOverAPoll) {
  Display d;
  KeyFeed feed;
  feed.tap();
  feed.deliver(d);  // the press; the release waits
  EXPECT_EQ(d.last_scan_code(), Display::kEscape);
  EXPECT_FALSE(feed.empty());
  feed.deliver(d);
  EXPECT_EQ(d.last_scan_code(), Display::kEscape | 0x80);
  EXPECT_TRUE(feed.empty());
}

}  // namespace
}  // namespace ag
