#pragma once
// The keyboard of the window: SDL scan codes (key positions, independent of
// the layout) to the make codes of the PC keyboard's scan-code set 1. A
// release is the make code | 0x80.
#include <SDL_scancode.h>

#include <optional>

#include "app/playback.h"
#include "display/types.h"

namespace ag {

// Make code of a key, or nothing for keys the PC keyboard has no single
// code for. Keys that set 1 sends with an E0 prefix (arrows, the editing
// block, right Ctrl and Alt, keypad Enter and /) give the code after the
// prefix: the show only ever sees the last byte the keyboard sent.
std::optional<u8> set1_make_code(SDL_Scancode sc);

// The viewer's keys (Pause and F5, F6, F7, F8), which the show never sees.
std::optional<PlaybackKey> playback_key_of(SDL_Scancode sc);

// The seeking keys (Page Down, Page Up, Right, Left, Home), which the show
// never sees either.
std::optional<SeekKind> seek_key_of(SDL_Scancode sc);

}  // namespace ag
