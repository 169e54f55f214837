/*
 * Holds a window on an X connection of its own for a test to resize, destroy and query. Meanwhile
 * a process-wide handler counts X errors instead of letting Xlib exit, so exists() can ask about a
 * window already gone. XSync brings those errors in before the call returns.
 */
#include "window/x11_windows.h"

#ifdef AFTERGLOW_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace ag::testing {

#ifdef AFTERGLOW_HAVE_X11

struct TestWindow::Connection {
  ::Display* display = nullptr;
  XErrorHandler before = nullptr;  // put back when the window goes
};

namespace {
int g_errors = 0;
extern "C" int count_error(::Display*, XErrorEvent*) {
  ++g_errors;
  return 0;
}
}  // namespace

TestWindow::TestWindow(const std::string& display, int w, int h, unsigned long background)
    : x_(std::make_unique<Connection>()) {
  x_->display = XOpenDisplay(display.c_str());
  if (!x_->display) return;
  x_->before = XSetErrorHandler(count_error);
  id_ = XCreateSimpleWindow(x_->display, DefaultRootWindow(x_->display), 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 0, 0, background);
  XMapWindow(x_->display, id_);
  XSync(x_->display, False);
}

TestWindow::~TestWindow() {
  if (!x_->display) return;
  XCloseDisplay(x_->display);
  // Put back after the close, because XCloseDisplay syncs and can still deliver errors to the
  // counter.
  XSetErrorHandler(x_->before);
}

void TestWindow::resize(int w, int h) {
  XResizeWindow(x_->display, id_, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSync(x_->display, False);
}

void TestWindow::destroy() {
  XDestroyWindow(x_->display, id_);
  XSync(x_->display, False);
}

bool TestWindow::exists(int* w, int* h) const {
  if (!x_->display) return false;
  // Drops errors counted by earlier calls; a destroyed window then raises BadWindow in this query
  // and gives false.
  g_errors = 0;
  XWindowAttributes a{};
  const bool ok = XGetWindowAttributes(x_->display, id_, &a) != 0;
  XSync(x_->display, False);
  if (!ok || g_errors) return false;
  if (w) *w = a.width;
  if (h) *h = a.height;
  return true;
}

#else

struct TestWindow::Connection {};
// id_ keeps its 0, so open() is false.
TestWindow::TestWindow(const std::string&, int, int, unsigned long) {}
TestWindow::~TestWindow() = default;
void TestWindow::resize(int, int) {}
void TestWindow::destroy() {}
bool TestWindow::exists(int*, int*) const { return false; }

#endif

}  // namespace ag::testing
