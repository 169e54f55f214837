/*
 * Checks the way of a key from terminal bytes to the display machine, in two halves that meet only
 * in the scan codes. Bytes enter a KeyDecoder through feed() with a time the test picks, more
 * bytes or expire() settle a pending Esc, and take() hands out the inputs, so no test has to
 * sleep. Scan codes enter a KeyFeeder through push() and reach a Display in before_poll() or
 * deliver_all(); the checks then read the Display's key state, last scan code and queue.
 */
#include "terminal/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "app/keys.h"

namespace ag {
namespace {

using Clock = KeyDecoder::Clock;
using Kind = TerminalInput::Kind;

// The name must be one that scan_code_of() knows, as its result is dereferenced without a check.
TerminalInput key(const char* name) { return {Kind::Key, *scan_code_of(name)}; }
TerminalInput key(u8 code) { return {Kind::Key, code}; }
TerminalInput control(PlaybackKey k) { return {Kind::Control, 0, k}; }

struct DecodeCase {
  const char* what;
  // Built from a literal, so it ends at the first NUL byte. A hex escape takes in every hex digit
  // after it: Alt+a would have to be written as two literals, while \x1bq works as it stands.
  std::string bytes;
  bool let_time_pass;  // the Esc timeout runs out after the bytes
  // Compared whole and in order; empty means that the bytes must yield no input at all.
  std::vector<TerminalInput> expected;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, BytesBecomeTheKeysTheyStandFor) {
  const DecodeCase& c = GetParam();
  KeyDecoder d;
  const auto t0 = Clock::now();
  d.feed(c.bytes, t0);
  // Expires at exactly the timeout, so the decoder must count the deadline itself as passed.
  if (c.let_time_pass) d.expire(t0 + KeyDecoder::kEscapeTimeout);
  EXPECT_EQ(d.take(), c.expected) << c.what;
  if (c.let_time_pass) {
    EXPECT_FALSE(d.deadline()) << c.what << ": nothing may stay pending";
  }
}

// Modifiers are dropped from a sequence: \x1b[1;5D gives 0x4B, the plain arrow key. A key without
// a use yields nothing, not a placeholder: the three sequences for F9, F11 and F12 give only two
// inputs.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decoding,
    ::testing::Values(
        DecodeCase{"letters in either case", "aZ", false, {key("a"), key("z")}},
        DecodeCase{"digits", "109", false, {key("1"), key("0"), key("9")}},
        DecodeCase{"space, enter as CR and as LF", " \r\n", false, {key("space"), key("enter"), key("enter")}},
        DecodeCase{"a lone Esc once the timeout ran out", "\x1b", true, {key("esc")}},
        DecodeCase{"a lone Esc waits for the timeout", "\x1b", false, {}},
        DecodeCase{"two Esc presses", "\x1b\x1b", true, {key("esc"), key("esc")}},
        DecodeCase{"arrow keys are no Esc", "\x1b[A\x1b[B\x1bOC\x1b[1;5D", false,
                   {key(0x48), key(0x50), key(0x4D), key(0x4B)}},
        DecodeCase{"CSI tilde keys", "\x1b[3~\x1b[14~\x1b[21~", false, {key(0x53), key(0x3E), key(0x44)}},
        DecodeCase{"F9 and F12 are the viewer's and F11 nobody's, as in the window", "\x1b[20~\x1b[23~\x1b[24;2~",
                   false, {{Kind::NextLook, 0}, {Kind::Screenshot, 0}}},
        DecodeCase{"F5 to F8 are the viewer's, with modifiers too", "\x1b[15~\x1b[17~\x1b[18;2~\x1b[19~", false,
                   {control(PlaybackKey::PauseResume), control(PlaybackKey::Step), control(PlaybackKey::Slower),
                    control(PlaybackKey::Faster)}},
        DecodeCase{"the Linux console's F1 and F5", "\x1b[[A\x1b[[E", false,
                   {key(0x3B), control(PlaybackKey::PauseResume)}},
        DecodeCase{"SS3 function key", "\x1bOP", false, {key(0x3B)}},
        DecodeCase{"Alt+key is the key", "\x1bq", false, {key("q")}},
        DecodeCase{"terminal replies are no keys",
                   "\x1b[?1;2c\x1b[6;20;10t\x1b[?25;1$y\x1b_Gi=31;OK\x1b\\\x1b]11;rgb:0/0/0\x07\x1b[<0;3;4M", false,
                   {}},
        DecodeCase{"keys around a sequence keep their order", "a\x1b[Bb", false, {key("a"), key(0x50), key("b")}},
        DecodeCase{"an unfinished sequence is dropped at the timeout", "x\x1b[1;", true, {key("x")}},
        DecodeCase{"Ctrl-C interrupts, Ctrl-Z suspends", "\x03\x1a", false,
                   {{Kind::Interrupt, 0}, {Kind::Suspend, 0}}},
        DecodeCase{"non-ASCII bytes are no keys", "\xc3\xa9", false, {}}));

// Half the timeout is too early for expire() to decide, so the Esc is still held when [A comes,
// and the three bytes read as one arrow key, 0x48. The deadline counts from the feed() that
// brought the Esc.
TEST(KeyDecoder, TheRestOfASequenceWithinTheTimeoutIsNoEsc) {
  KeyDecoder d;
  const auto t0 = Clock::now();
  d.feed("\x1b", t0);
  ASSERT_TRUE(d.deadline());
  EXPECT_EQ(*d.deadline(), t0 + KeyDecoder::kEscapeTimeout);
  d.expire(t0 + KeyDecoder::kEscapeTimeout / 2);
  EXPECT_TRUE(d.take().empty());
  d.feed("[A", t0 + KeyDecoder::kEscapeTimeout / 2);
  EXPECT_EQ(d.take(), std::vector<TerminalInput>{key(0x48)});
}

// The bytes of an arrow key again, but split by the full timeout: Esc is given out alone, then [
// becomes its own key, 0x1A, and A the letter key. take() is called once at the end, so inputs
// from several calls must be kept in order.
TEST(KeyDecoder, AfterTheTimeoutEscIsDecidedAndWhatFollowsIsTyping) {
  KeyDecoder d;
  const auto t0 = Clock::now();
  d.feed("\x1b", t0);
  d.expire(t0 + KeyDecoder::kEscapeTimeout);
  d.feed("[A", t0 + 2 * KeyDecoder::kEscapeTimeout);
  EXPECT_EQ(d.take(), (std::vector<TerminalInput>{key("esc"), key(0x1A), key("a")}));
}

// Upper case counts as the same key: for q, both 0x71 and 0x51 must give the scan code that the
// name "q" has.
TEST(KeyDecoder, ScanCodesAgreeWithTheKeyNamesOfTheScripts) {
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::string name(1, c);
    EXPECT_EQ(scan_code_of_byte(static_cast<unsigned char>(c)), scan_code_of(name)) << c;
    EXPECT_EQ(scan_code_of_byte(static_cast<unsigned char>(c - 'a' + 'A')), scan_code_of(name)) << c;
  }
  for (char c = '0'; c <= '9'; ++c)
    EXPECT_EQ(scan_code_of_byte(static_cast<unsigned char>(c)), scan_code_of(std::string(1, c))) << c;
}

// The feeder talks to a display machine with no show attached: escape_down()
// then reads the key state as the show's poll would.
TEST(KeyFeeder, EscIsHeldAtThePollAfterItAndReleasedAtTheNext) {
  Display d;
  KeyFeeder f;
  f.push(Display::kEscape);
  f.before_poll(d);
  EXPECT_TRUE(d.escape_down());
  EXPECT_TRUE(d.escape_down()) << "still held: no release before the next poll";
  f.before_poll(d);
  EXPECT_FALSE(d.escape_down());
  // A release is the press code with bit 7 set. It shows up as the last scan code, but the queue
  // still counts just the one press.
  EXPECT_EQ(d.last_scan_code(), Display::kEscape | 0x80);
  EXPECT_EQ(d.queued_keys(), 1u);
}

TEST(KeyFeeder, KeysAfterAnEscWaitSoThatThePollSeesTheEsc) {
  Display d;
  KeyFeeder f;
  f.push(*scan_code_of("a"));
  f.push(Display::kEscape);
  f.push(*scan_code_of("b"));
  f.before_poll(d);
  EXPECT_TRUE(d.escape_down());
  // These are a and Esc. b is held back, since a press comes only after the release of the key
  // before it, and the poll would then miss the Esc.
  EXPECT_EQ(d.queued_keys(), 2u);
  EXPECT_TRUE(f.has_pending());
  f.before_poll(d);
  EXPECT_FALSE(d.escape_down());
  // The second poll releases Esc first and presses b after it, so the last code is b and not the
  // release of Esc.
  EXPECT_EQ(d.last_scan_code(), *scan_code_of("b"));
  EXPECT_EQ(d.queued_keys(), 3u);
  EXPECT_FALSE(f.has_pending());
}

TEST(KeyFeeder, AnEscIsPendingUntilAPollTakesItAndASecondOneAddsNothing) {
  Display d;
  KeyFeeder f;
  const u8 a = *scan_code_of("a");
  f.push(a);
  EXPECT_FALSE(f.escape_pending());
  f.push(Display::kEscape);
  // Dropped, as the first Esc still waits, but the a pushed after it is kept: the poll takes a and
  // Esc, and deliver_all() the last a.
  f.push(Display::kEscape);
  f.push(a);
  EXPECT_TRUE(f.escape_pending());
  f.before_poll(d);
  EXPECT_FALSE(f.escape_pending()) << "this poll sees it and ends the show";
  EXPECT_TRUE(d.escape_down());
  f.deliver_all(d);
  EXPECT_EQ(d.queued_keys(), 3u) << "a, Esc and a: the second Esc was no key of its own";
  f.push(Display::kEscape);
  EXPECT_TRUE(f.escape_pending()) << "once taken, a new Esc counts again";
}

// One poll takes both keys: a down, a up, b down. Nothing follows b, so its release is left to the
// next poll.
TEST(KeyFeeder, EveryPressIsReleasedBeforeTheNextAndByTheNextPoll) {
  Display d;
  KeyFeeder f;
  const u8 a = *scan_code_of("a"), b = *scan_code_of("b");
  f.push(a);
  f.push(b);
  f.before_poll(d);
  EXPECT_EQ(d.last_scan_code(), b);
  EXPECT_EQ(d.queued_keys(), 2u);
  f.before_poll(d);
  EXPECT_EQ(d.last_scan_code(), b | 0x80);
  EXPECT_EQ(d.queued_keys(), 2u) << "releases never join the queue";
}

// Unlike before_poll(), deliver_all() does not stop at an Esc: the space behind it is queued in
// the same call, and Esc is already up again when the call returns.
TEST(KeyFeeder, WaitingForAKeyTakesEverythingIncludingWhatFollowsAnEsc) {
  Display d;
  KeyFeeder f;
  f.push(Display::kEscape);
  f.push(*scan_code_of("space"));
  f.deliver_all(d);
  EXPECT_EQ(d.queued_keys(), 2u);
  EXPECT_FALSE(f.has_pending());
  EXPECT_FALSE(d.escape_down());
}

}  // namespace
}  // namespace ag
