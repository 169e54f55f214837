/*
 * Three stateless lookups that take an SDL scan code and give a set 1 make code, a playback action
 * or a seek action, with nullopt for a key the table lacks. The tables overlap: F5 to F8 also have
 * the make codes 3F to 42, and Page Down, Page Up, Right, Left and Home have codes of their own
 * too. So set1_make_code does not hold back the viewer's keys; a caller that must keep them from
 * the show has to ask the other two lookups.
 */
#include "window/keys.h"

namespace ag {

std::optional<u8> set1_make_code(SDL_Scancode sc) {
  // Letters, in SDL's alphabetical order.
  static constexpr u8 letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // SDL numbers A to Z without gaps, so the distance from A is the table index: Q is 16 past A and
  // letters[16] is 0x10.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letters[sc - SDL_SCANCODE_A];
  // 1..9 then 0: the top row runs 02..0B on both.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<u8>(0x02 + (sc - SDL_SCANCODE_1));
  // F1..F10 are 3B..44; F11 and F12 came later and sit at 57 and 58.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<u8>(0x3B + (sc - SDL_SCANCODE_F1));
  // Several keys share a code here, as both Ctrl keys do with 0x1D, so a code cannot be turned
  // back into one key. Pause has no case and ends in the default.
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_KP_DIVIDE: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_PRINTSCREEN: return 0x37;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_RALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    // A keypad digit and its navigation key give the same code whatever the state of Num Lock.
    case SDL_SCANCODE_KP_7: case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_KP_8: case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_KP_9: case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_KP_2: case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_KP_3: case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_KP_0: case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: case SDL_SCANCODE_DELETE: return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    default: return std::nullopt;
  }
}

std::optional<PlaybackKey> playback_key_of(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_F5: return PlaybackKey::PauseResume;
    case SDL_SCANCODE_F6: return PlaybackKey::Step;
    case SDL_SCANCODE_F7: return PlaybackKey::Slower;
    case SDL_SCANCODE_F8: return PlaybackKey::Faster;
    default: return std::nullopt;
  }
}

// Only the dedicated keys seek. Keypad 6 shares make code 0x4D with Right but gives nullopt here,
// so it can still reach the show.
std::optional<SeekKind> seek_key_of(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_PAGEDOWN: return SeekKind::NextScene;
    case SDL_SCANCODE_PAGEUP: return SeekKind::PreviousScene;
    case SDL_SCANCODE_RIGHT: return SeekKind::Forward;
    case SDL_SCANCODE_LEFT: return SeekKind::Back;
    case SDL_SCANCODE_HOME: return SeekKind::Start;
    default: return std::nullopt;
  }
}

}  // namespace ag
