/*
 * Sends one close request over a short-lived X connection of its own; without Xlib it only reports
 * failure.
 */
#include "window/x11_support.h"

#ifdef AFTERGLOW_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace ag::testing {

bool send_wm_delete(const std::string& display, unsigned long window) {
#ifdef AFTERGLOW_HAVE_X11
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  const bool sent = XSendEvent(dpy, window, False, NoEventMask, &ev) != 0;
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return sent;
#else
  (void)display;
  (void)window;
  return false;
#endif
}

}  // namespace ag::testing
