#pragma once
// Keyboard input of the terminal frontend. A raw-mode terminal sends bytes,
// not key events: KeyDecoder turns them into key presses (set-1 make codes),
// telling a lone Esc apart from the escape sequences of other keys by a short
// timeout; KeyFeeder turns those presses into the press and release events
// the display machine expects, since a terminal never reports a release.
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/playback.h"
#include "display/types.h"

namespace ag {

class Display;

struct TerminalInput {
  // Control: the viewer's keys F5 to F8; NextLook (F9) and Screenshot
  // (F12) are the viewer's too. The show sees none of them, nor F11, which
  // a terminal has no use for (its fullscreen is the terminal's own).
  enum class Kind { Key, Interrupt, Suspend, Control, NextLook, Screenshot };
  Kind kind = Kind::Key;
  u8 scan_code = 0;  // set-1 make code, for Kind::Key
  PlaybackKey control = PlaybackKey::PauseResume;  // for Kind::Control
  bool operator==(const TerminalInput&) const = default;
};

// Set-1 make code of one plain byte typed on the terminal (letters in either
// case, digits, space, enter, tab, backspace, punctuation, Ctrl+letter), or
// nullopt for bytes that are no key of the show (Ctrl-C and Ctrl-Z are
// reported separately by KeyDecoder).
std::optional<u8> scan_code_of_byte(unsigned char byte);

// The seeking keys as the decoder gives them (Page Down, Page Up, Right,
// Left, Home): the viewer's, never the show's.
std::optional<SeekKind> seek_key_of(u8 make_code);

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  // How long an Esc byte waits for the rest of a sequence. Terminals send a
  // key's sequence in one write, so the rest follows at once (a slow link
  // may split it, hence not less); a person cannot type another key this
  // fast after Esc, and the show polls Esc only every frame anyway.
  static constexpr std::chrono::milliseconds kEscapeTimeout{50};

  // Bytes read from the terminal at `now`.
  void feed(std::string_view bytes, Clock::time_point now);
  // Time passes: bytes that have waited kEscapeTimeout are decided (a lone
  // Esc is the Esc key; an unfinished sequence is dropped).
  void expire(Clock::time_point now);
  // When expire() will have something to decide, or nullopt.
  std::optional<Clock::time_point> deadline() const;
  // The inputs decoded so far, oldest first; clears them.
  std::vector<TerminalInput> take();

 private:
  // Decodes what it can; with `timed_out` also what is left unfinished.
  void decode(bool timed_out);
  void plain(unsigned char byte);
  void key(u8 code) { out_.push_back({TerminalInput::Kind::Key, code}); }
  void control(PlaybackKey k) { out_.push_back({TerminalInput::Kind::Control, 0, k}); }

  std::string pending_;
  Clock::time_point last_byte_{};
  std::vector<TerminalInput> out_;
};

class KeyFeeder {
 public:
  // A decoded key press, waiting for the show to be ready for it. A second
  // Esc while one waits adds nothing: the first ends the show already.
  void push(u8 make_code);
  bool has_pending() const { return !pending_.empty(); }
  // An Esc waits for the show's next poll, which it will end.
  bool escape_pending() const;

  // Just before an Esc poll: release the key still held from the last
  // delivery, then press the waiting keys in order, each released before the
  // next is pressed. An Esc stops the delivery there, so that this poll sees
  // it held; what came after it waits for the next poll.
  void before_poll(Display& d);
  // The show waits for a key: release the held key and deliver every
  // waiting key.
  void deliver_all(Display& d);

 private:
  // Releases the held key, if any.
  void release(Display& d);
  // Releases the held key and presses `code`.
  void press(Display& d, u8 code);

  std::deque<u8> pending_;
  std::optional<u8> down_;
};

}  // namespace ag
