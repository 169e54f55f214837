/*
 * Translates browser key codes to set 1 make codes through one constant table, which is read in
 * two ways. One function looks up a single code; the other writes the whole table out as text,
 * which main.cpp builds once at start-up and hands to the page's script. An entry added to the
 * table therefore reaches both.
 */
#include "web/keys.h"

#include <array>
#include <utility>

namespace ag {

namespace {

struct DomKey {
  // Views a string literal, so it stays valid for the whole run.
  std::string_view code;
  // Not unique: Enter and NumpadEnter both give 0x1C, Home and Numpad7 both 0x47, so a make code
  // cannot be turned back into one key.
  u8 make;
};

// The rows of the PC keyboard, then the blocks to their right.
constexpr std::array kKeys = std::to_array<DomKey>({
    {"Escape", 0x01},       {"Digit1", 0x02},      {"Digit2", 0x03},       {"Digit3", 0x04},
    {"Digit4", 0x05},       {"Digit5", 0x06},      {"Digit6", 0x07},       {"Digit7", 0x08},
    {"Digit8", 0x09},       {"Digit9", 0x0A},      {"Digit0", 0x0B},       {"Minus", 0x0C},
    {"Equal", 0x0D},        {"Backspace", 0x0E},   {"Tab", 0x0F},          {"KeyQ", 0x10},
    {"KeyW", 0x11},         {"KeyE", 0x12},        {"KeyR", 0x13},         {"KeyT", 0x14},
    {"KeyY", 0x15},         {"KeyU", 0x16},        {"KeyI", 0x17},         {"KeyO", 0x18},
    {"KeyP", 0x19},         {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C},
    {"NumpadEnter", 0x1C},  {"ControlLeft", 0x1D}, {"ControlRight", 0x1D}, {"KeyA", 0x1E},
    {"KeyS", 0x1F},         {"KeyD", 0x20},        {"KeyF", 0x21},         {"KeyG", 0x22},
    {"KeyH", 0x23},         {"KeyJ", 0x24},        {"KeyK", 0x25},         {"KeyL", 0x26},
    {"Semicolon", 0x27},    {"Quote", 0x28},       {"Backquote", 0x29},    {"ShiftLeft", 0x2A},
    {"Backslash", 0x2B},    {"KeyZ", 0x2C},        {"KeyX", 0x2D},         {"KeyC", 0x2E},
    {"KeyV", 0x2F},         {"KeyB", 0x30},        {"KeyN", 0x31},         {"KeyM", 0x32},
    {"Comma", 0x33},        {"Period", 0x34},      {"Slash", 0x35},        {"NumpadDivide", 0x35},
    {"ShiftRight", 0x36},   {"NumpadMultiply", 0x37}, {"PrintScreen", 0x37}, {"AltLeft", 0x38},
    {"AltRight", 0x38},     {"Space", 0x39},       {"CapsLock", 0x3A},     {"F1", 0x3B},
    {"F2", 0x3C},           {"F3", 0x3D},          {"F4", 0x3E},           {"F5", 0x3F},
    {"F6", 0x40},           {"F7", 0x41},          {"F8", 0x42},           {"F9", 0x43},
    {"F10", 0x44},          {"NumLock", 0x45},     {"ScrollLock", 0x46},   {"Numpad7", 0x47},
    {"Home", 0x47},         {"Numpad8", 0x48},     {"ArrowUp", 0x48},      {"Numpad9", 0x49},
    {"PageUp", 0x49},       {"NumpadSubtract", 0x4A}, {"Numpad4", 0x4B},   {"ArrowLeft", 0x4B},
    {"Numpad5", 0x4C},      {"Numpad6", 0x4D},     {"ArrowRight", 0x4D},   {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F},      {"End", 0x4F},         {"Numpad2", 0x50},      {"ArrowDown", 0x50},
    {"Numpad3", 0x51},      {"PageDown", 0x51},    {"Numpad0", 0x52},      {"Insert", 0x52},
    {"NumpadDecimal", 0x53}, {"Delete", 0x53},     {"IntlBackslash", 0x56}, {"F11", 0x57},
    {"F12", 0x58},          {"MetaLeft", 0x5B},    {"MetaRight", 0x5C},    {"ContextMenu", 0x5D},
});

}  // namespace

// A linear scan with an exact, case-sensitive match: "KeyA" gives 0x1E, while "keya" or a code not
// listed, such as "Pause", gives nullopt.
std::optional<u8> set1_code_of_dom(std::string_view code) {
  for (const DomKey& k : kKeys)
    if (k.code == code) return k.make;
  return std::nullopt;
}

// Runs while main.cpp's globals are initialised; the table is constexpr, so it is ready by then
// whatever the order of the source files.
std::string dom_key_table() {
  std::string out;
  for (const DomKey& k : kKeys) {
    out += k.code;
    out += ' ';
    // In decimal, not hex: Enter (0x1C) becomes "Enter 28". Appending the make code itself would
    // add one raw character.
    out += std::to_string(k.make);
    // The last entry gets one too, so splitting at newlines leaves an empty last piece.
    out += '\n';
  }
  return out;
}

}  // namespace ag
