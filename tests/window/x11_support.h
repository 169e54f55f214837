#pragma once
// Xlib, kept out of the test files: its macros (None, True, Status, ...)
// clash with GoogleTest's names.
#include <string>

namespace ag::testing {

// Asks the window to close the way a window manager does (WM_PROTOCOLS /
// WM_DELETE_WINDOW). False when Xlib is not built in or the display cannot
// be opened.
bool send_wm_delete(const std::string& display, unsigned long window);

}  // namespace ag::testing
