// The feed that holds key events for the show's polls (the window's and the
// page's): what each poll hands the display, and that Esc always lands.
#include "app/key_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"

namespace ag {
namespace {

constexpr u8 kEsc = Display::kEscape, kEscUp = Display::kEscape | 0x80;
constexpr u8 kA = 0x1E, kAUp = 0x9E, kB = 0x30, kBUp = 0xB0;

// Every event the feed hands the display, in order.
struct Seen : DisplayObserver {
  std::vector<u8> codes;
  void key_delivered(u8 code) override { codes.push_back(code); }
};

// A session between polls: 'e'/'E' Esc down/up, 'a'/'A' and 'b'/'B' the
// same for A and B, 't' a tap, '|' a poll, '*' the final key wait.
struct Case {
  const char* what;
  const char* session;
  std::vector<std::vector<u8>> polls;  // what each poll (or wait) delivers
  std::vector<bool> escape_seen;       // at each of them: the show sees Esc held
};

std::vector<Case> cases() {
  return {
      {"keys wait for the poll, in order", "aAbB|", {{kA, kAUp, kB, kBUp}}, {false}},
      {"a tap shorter than a frame is Esc held at the poll, its release at the next", "eE||", {{kEsc}, {kEscUp}},
       {true, false}},
      {"keys after a tap wait too, so that the poll sees Esc", "eEaA||", {{kEsc}, {kEscUp, kA, kAUp}},
       {true, false}},
      {"a key sent while Esc is down is the last key, as on the keyboard", "eaA|E|", {{kEsc, kA, kAUp}, {kEscUp}},
       {false, false}},
      {"keys before Esc go with it", "aAe|", {{kA, kAUp, kEsc}}, {true}},
      {"a second Esc while one is pending adds nothing", "eEeE||", {{kEsc}, {kEscUp}}, {true, false}},
      {"nor does a second tap", "tt||", {{kEsc}, {kEscUp}}, {true, false}},
      {"once seen, a new Esc counts again", "eE|eE||", {{kEsc}, {kEscUp, kEsc}, {kEscUp}}, {true, true, false}},
      {"Esc held over the poll is seen there", "e|E|", {{kEsc}, {kEscUp}}, {true, false}},
      {"the final wait takes everything at once", "eEaA*", {{kEsc, kEscUp, kA, kAUp}}, {false}},
  };
}

TEST(KeyFeed, EachPollGetsItsEventsAndEscAlwaysLands) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    Display d;
    Seen seen;
    d.set_observer(&seen);
    KeyFeed feed;
    std::vector<std::vector<u8>> polls;
    std::vector<bool> escape_seen;
    for (const char* p = c.session; *p; ++p) {
      switch (*p) {
        case 'e': feed.key(kEsc, true); break;
        case 'E': feed.key(kEsc, false); break;
        case 'a': feed.key(kA, true); break;
        case 'A': feed.key(kA, false); break;
        case 'b': feed.key(kB, true); break;
        case 'B': feed.key(kB, false); break;
        case 't': feed.tap(); break;
        case '|':
        case '*':
          seen.codes.clear();
          *p == '|' ? feed.deliver_at_poll(d) : feed.deliver_all(d);
          polls.push_back(seen.codes);
          escape_seen.push_back(d.last_scan_code() == kEsc);
          break;
      }
    }
    EXPECT_EQ(polls, c.polls);
    EXPECT_EQ(escape_seen, c.escape_seen);
    EXPECT_TRUE(feed.empty());
    EXPECT_FALSE(feed.escape_pending());
  }
}

TEST(KeyFeed, EscIsPendingFromItsPressUntilAPollSeesIt) {
  Display d;
  KeyFeed feed;
  feed.key(kA, true);
  EXPECT_FALSE(feed.escape_pending());
  feed.key(kEsc, true);
  feed.key(kEsc, false);
  EXPECT_TRUE(feed.escape_pending());
  feed.deliver_at_poll(d);
  EXPECT_FALSE(feed.escape_pending()) << "this poll ends the show";
  feed.tap();
  EXPECT_TRUE(feed.escape_pending());
  feed.key(kA, true);
  EXPECT_TRUE(feed.escape_pending()) << "after the tap: it still lands first";
  feed.clear();
  EXPECT_FALSE(feed.escape_pending());
  feed.key(kEsc, true);
  feed.key(kB, false);
  EXPECT_FALSE(feed.escape_pending()) << "a key let go while Esc is down is the last key";
  feed.key(kEsc, false);
  feed.key(kEsc, true);
  EXPECT_TRUE(feed.escape_pending()) << "a new press counts";
}

TEST(KeyFeed, AutoRepeatQueuesNothing) {
  Display d;
  Seen seen;
  d.set_observer(&seen);
  KeyFeed feed;
  feed.key(0x39, true);
  feed.key(0x39, true, true);
  feed.key(kEsc, true, true);
  feed.key(0x39, false);
  feed.deliver_at_poll(d);
  EXPECT_EQ(seen.codes, (std::vector<u8>{0x39, 0x39 | 0x80}));
  EXPECT_FALSE(feed.escape_pending());
}

TEST(KeyFeed, WithoutPollsTheNewestEventsStayButNeverLoseAPendingEsc) {
  Display d;
  Seen seen;
  d.set_observer(&seen);
  KeyFeed feed;
  std::vector<u8> sent;
  for (int i = 0; i < 200; ++i) {
    sent.push_back(static_cast<u8>((0x10 + i % 8) | (i % 2 ? 0x80 : 0)));
    feed.key(static_cast<u8>(0x10 + i % 8), i % 2 == 0);
  }
  feed.deliver_at_poll(d);
  EXPECT_EQ(seen.codes, std::vector<u8>(sent.end() - KeyFeed::kLimit, sent.end()));

  // A tap of Esc, then a flood of other keys: the Esc still reaches the poll.
  seen.codes.clear();
  feed.tap();
  for (int i = 0; i < 200; ++i) feed.key(kA, i % 2 == 0);
  feed.deliver_at_poll(d);
  EXPECT_EQ(d.last_scan_code(), kEsc);
  ASSERT_FALSE(seen.codes.empty());
  EXPECT_EQ(seen.codes.back(), kEsc);
  EXPECT_LE(seen.codes.size(), KeyFeed::kLimit);
}

}  // namespace
}  // namespace ag
