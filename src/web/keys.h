#pragma once
// The keyboard of the page: the browser's key codes (KeyboardEvent.code, a
// key's position, independent of the layout) to the make codes of the PC
// keyboard's scan-code set 1, the same codes the window sends. The events
// wait for the show's polls in the shared feed (app/key_feed.h).
#include <optional>
#include <string>
#include <string_view>

#include "display/types.h"

namespace ag {

// Make code of a key, or nothing for keys the PC keyboard has no single
// code for. Keys sent with an E0 prefix give the code after it, as in the
// window.
std::optional<u8> set1_code_of_dom(std::string_view code);

// Every known key as "Code make\n" lines, for the page's script to look up
// without calling in for each event.
std::string dom_key_table();

}  // namespace ag
