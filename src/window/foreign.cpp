#include "window/foreign.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/app.h"
#include "app/signals.h"
#include "picture/layout.h"

#if defined(AFTERGLOW_WINDOW_XLIB)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#if defined(AFTERGLOW_WINDOW_XSHM)
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif
#endif

namespace ag {

namespace {

Nanos steady_now() {
  return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

// Between pictures the program sleeps on the X connection and on the
// signals' wake-up; the bound only covers events that Xlib read into its
// queue while drawing.
constexpr Nanos kLongestSleep = std::chrono::milliseconds(200);

}  // namespace

#if defined(AFTERGLOW_WINDOW_XLIB)

namespace {

// Xlib reports errors through one handler for the whole process, after
// the request that caused them; the first one since the last look counts.
struct XErrorSeen {
  int code = 0;
  int request = 0;
  unsigned long resource = 0;
};
XErrorSeen g_x_error;

extern "C" int on_x_error(::Display*, XErrorEvent* e) {
  if (!g_x_error.code) g_x_error = {e->error_code, e->request_code, e->resourceid};
  return 0;
}

extern "C" int on_lost_x(::Display*) {
  end_now(1, "the connection to the X server was lost; the window is gone");
}

XErrorSeen take_x_error() {
  const XErrorSeen seen = g_x_error;
  g_x_error = {};
  return seen;
}

}  // namespace

struct ForeignWindowHost::X {
  ::Display* display = nullptr;
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  int width = 0, height = 0;  // the window's size
  XImage* image = nullptr;    // the picture at the window's size
  std::vector<u32> pixels;    // its pixels without shared memory
  bool shm_ok = false;        // the server takes shared memory
#if defined(AFTERGLOW_WINDOW_XSHM)
  XShmSegmentInfo shm{};
  bool shm_attached = false;
#endif

  u32* data() const { return image ? reinterpret_cast<u32*>(image->data) : nullptr; }
  std::ptrdiff_t stride() const { return image ? image->bytes_per_line / 4 : 0; }

  void free_image() {
    if (!image) return;
#if defined(AFTERGLOW_WINDOW_XSHM)
    if (shm_attached) {
      XShmDetach(display, &shm);
      XSync(display, False);
      shmdt(shm.shmaddr);
      shm_attached = false;
    }
#endif
    image->data = nullptr;  // never Xlib's to free
    XDestroyImage(image);
    image = nullptr;
    pixels.clear();
  }

  // An image of w x h in the window's format, in shared memory if the
  // server takes it.
  bool make_image(int w, int h) {
    free_image();
#if defined(AFTERGLOW_WINDOW_XSHM)
    if (shm_ok) {
      image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                              static_cast<unsigned>(w), static_cast<unsigned>(h));
      if (image && image->bits_per_pixel == 32) {
        shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(h),
                           IPC_CREAT | 0600);
        void* at = shm.shmid >= 0 ? shmat(shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (at != reinterpret_cast<void*>(-1)) {
          shm.shmaddr = image->data = static_cast<char*>(at);
          shm.readOnly = True;
          XShmAttach(display, &shm);
          XSync(display, False);
          // Gone with the last detach, also if the program is killed.
          shmctl(shm.shmid, IPC_RMID, nullptr);
          if (!take_x_error().code) {
            shm_attached = true;
            return true;
          }
          shmdt(at);
        } else if (shm.shmid >= 0) {
          shmctl(shm.shmid, IPC_RMID, nullptr);
        }
      }
      if (image) {
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
      }
      // A server elsewhere (or one that refuses): the pixels go over the
      // connection from now on.
      shm_ok = false;
    }
#endif
    image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, static_cast<unsigned>(w),
                         static_cast<unsigned>(h), 32, 0);
    if (!image || image->bits_per_pixel != 32) {
      if (image) XDestroyImage(image);
      image = nullptr;
      return false;
    }
    pixels.assign(static_cast<std::size_t>(image->bytes_per_line / 4) * static_cast<std::size_t>(h), 0u);
    image->data = reinterpret_cast<char*>(pixels.data());
    return true;
  }

  void put(int y0, int y1) {
#if defined(AFTERGLOW_WINDOW_XSHM)
    if (shm_attached) {
      XShmPutImage(display, window, gc, image, 0, y0, 0, y0, static_cast<unsigned>(width),
                   static_cast<unsigned>(y1 - y0), False);
      return;
    }
#endif
    XPutImage(display, window, gc, image, 0, y0, 0, y0, static_cast<unsigned>(width), static_cast<unsigned>(y1 - y0));
  }
};

ForeignWindowHost::ForeignWindowHost(const Config& config)
    : config_(config),
      x_(std::make_unique<X>()),
      presenter_(Presenter::Hooks{steady_now, [this](Nanos t) { wait_until(t); },
                                  [this](const Display& d) { show_picture(d); }},
                 config.speed),
      image_(static_cast<std::size_t>(kWidth) * kScanLines, 0u),
      scratch_(image_.size(), 0u) {}

std::unique_ptr<ForeignWindowHost> ForeignWindowHost::create(const Config& config, std::string& error) {
  std::unique_ptr<ForeignWindowHost> host(new ForeignWindowHost(config));
  if (!host->open(error)) return nullptr;
  return host;
}

ForeignWindowHost::~ForeignWindowHost() {
  if (!x_->display) return;
  // What is on the window stays there for its owner to clear; only this
  // program's own resources go.
  x_->free_image();
  if (x_->gc) XFreeGC(x_->display, x_->gc);
  XCloseDisplay(x_->display);
}

bool ForeignWindowHost::open(std::string& error) {
  if (!std::getenv("DISPLAY")) {
    error = "no X display to draw on (DISPLAY is not set)";
    return false;
  }
  x_->display = XOpenDisplay(nullptr);
  if (!x_->display) {
    error = "cannot open the X display " + std::string(std::getenv("DISPLAY"));
    return false;
  }
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_lost_x);
  x_->window = config_.window ? config_.window : DefaultRootWindow(x_->display);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", config_.window);
  const std::string which =
      config_.window ? "the window " + std::string(id) + " (" + config_.named_by + ")" : "the root window";
  XWindowAttributes a{};
  take_x_error();
  if (!XGetWindowAttributes(x_->display, x_->window, &a) || take_x_error().code) {
    error = "there is no X11 window " + std::string(id) + " (" + config_.named_by + ") to draw into";
    return false;
  }
  // The show's 0xRRGGBB words as they are: a 24-bit true-colour window.
  if (a.visual->c_class != TrueColor || a.depth < 24 || a.visual->red_mask != 0xFF0000ul ||
      a.visual->green_mask != 0xFF00ul || a.visual->blue_mask != 0xFFul) {
    error = "cannot draw into " + which + ": it is not a 24-bit true-colour window (depth " +
            std::to_string(a.depth) + ")";
    return false;
  }
  x_->visual = a.visual;
  x_->depth = a.depth;
  x_->width = a.width;
  x_->height = a.height;
  // This client's own interest in the window: its size, its end and what
  // needs drawing again. Other clients' selections stay as they are.
  XSelectInput(x_->display, x_->window, StructureNotifyMask | ExposureMask);
  x_->gc = XCreateGC(x_->display, x_->window, 0, nullptr);
#if defined(AFTERGLOW_WINDOW_XSHM)
  x_->shm_ok = XShmQueryExtension(x_->display) == True;
#endif
  XSync(x_->display, False);
  if (const XErrorSeen e = take_x_error(); e.code) {
    error = "cannot draw into " + which + " (X error " + std::to_string(e.code) + ")";
    return false;
  }
  fit_image();
  draw(true);
  return true;
}

bool ForeignWindowHost::fit_image() {
  look_.reset();
  if (x_->width <= 0 || x_->height <= 0 || !x_->make_image(x_->width, x_->height)) {
    x_->free_image();
    return false;
  }
  look_ = std::make_unique<LookRenderer>(config_.look, x_->width, x_->height,
                                         picture_rect(x_->width, x_->height, config_.integer_scale));
  look_->update(std::span<const u32, kScanlinePixels>(image_.data(), image_.size()));
  return true;
}

void ForeignWindowHost::draw(bool all, int first, int last) {
  if (!look_ || !x_->image) return;
  const auto in = std::span<const u32, kScanlinePixels>(image_.data(), image_.size());
  std::vector<std::pair<int, int>> spans{{0, x_->height}};
  if (!all) {
    look_->update(in, first, last);
    spans = look_->changed_rows();
  }
  for (const auto& [from, to] : spans) {
    look_->draw_rows(in, x_->data(), x_->stride(), from, to);
    if (x_->depth == 32) {
      // A window with an alpha channel (a compositor's): opaque.
      u32* row = x_->data() + static_cast<std::ptrdiff_t>(from) * x_->stride();
      for (std::ptrdiff_t i = 0, n = static_cast<std::ptrdiff_t>(to - from) * x_->stride(); i < n; ++i)
        row[i] |= 0xFF000000u;
    }
    x_->put(from, to);
  }
  // Shared memory is written again only once the server has read it.
  if (!spans.empty()) XSync(x_->display, False);
  check_x_errors();
}

void ForeignWindowHost::check_x_errors() {
  const XErrorSeen e = take_x_error();
  if (!e.code) return;
  if ((e.code == BadWindow || e.code == BadDrawable) && e.resource == x_->window) throw Interrupted{0};
  throw HostFailure{"the X server refused to draw into the window (X error " + std::to_string(e.code) +
                    ", request " + std::to_string(e.request) + ")"};
}

void ForeignWindowHost::pump_events() {
  while (XPending(x_->display)) {
    XEvent e;
    XNextEvent(x_->display, &e);
    switch (e.type) {
      case DestroyNotify:
        if (e.xdestroywindow.window == x_->window) throw Interrupted{0};
        break;
      case ConfigureNotify:
        if (e.xconfigure.window == x_->window &&
            (e.xconfigure.width != x_->width || e.xconfigure.height != x_->height)) {
          x_->width = e.xconfigure.width;
          x_->height = e.xconfigure.height;
          fit_image();
          redraw_ = true;
        }
        break;
      case Expose:
        if (e.xexpose.count == 0) redraw_ = true;
        break;
      default:
        break;
    }
  }
  check_x_errors();
  if (redraw_) {
    redraw_ = false;
    draw(true);
  }
}

void ForeignWindowHost::wait_until(Nanos deadline) {
  for (;;) {
    check_signals();
    pump_events();
    const Nanos now = steady_now();
    if (now >= deadline) return;
    const Nanos nap = std::min<Nanos>(deadline - now, kLongestSleep);
    const timespec ts{static_cast<time_t>(nap.count() / 1000000000), static_cast<long>(nap.count() % 1000000000)};
    pollfd fds[2] = {{ConnectionNumber(x_->display), POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    ::ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &ts, nullptr);
  }
}

void ForeignWindowHost::show_picture(const Display& d) {
  render_scanlines(d, std::span<u32, kScanlinePixels>(scratch_.data(), scratch_.size()));
  int first = -1, last = -1;
  for (int line = 0; line < kScanLines; ++line) {
    const auto at = static_cast<std::ptrdiff_t>(line) * kWidth;
    if (std::equal(scratch_.begin() + at, scratch_.begin() + at + kWidth, image_.begin() + at)) continue;
    if (first < 0) first = line;
    last = line;
  }
  if (first < 0) return;
  image_.swap(scratch_);
  draw(false, first, last);
}

#else  // no Xlib

struct ForeignWindowHost::X {};

ForeignWindowHost::ForeignWindowHost(const Config& config)
    : config_(config), presenter_(Presenter::Hooks{steady_now, [](Nanos) {}, [](const Display&) {}}) {}

std::unique_ptr<ForeignWindowHost> ForeignWindowHost::create(const Config&, std::string& error) {
  error = "this build cannot draw into another program's window: it was made without Xlib";
  return nullptr;
}

ForeignWindowHost::~ForeignWindowHost() = default;
bool ForeignWindowHost::open(std::string&) { return false; }
void ForeignWindowHost::wait_until(Nanos) {}
void ForeignWindowHost::pump_events() {}
void ForeignWindowHost::show_picture(const Display&) {}
bool ForeignWindowHost::fit_image() { return false; }
void ForeignWindowHost::draw(bool, int, int) {}
void ForeignWindowHost::check_x_errors() {}

#endif

// --- Host callbacks: the picture only; no keys reach the show ---

void ForeignWindowHost::shown(const Display& d, DisplayObserver::Change change) {
  check_signals();
  if (change == DisplayObserver::Change::TextMode) {
    presenter_.discard();
    return;
  }
  presenter_.changed(d);
}

void ForeignWindowHost::before_poll(Display&, unsigned) {
  check_signals();
  presenter_.at_poll();
  pump_events();
}

void ForeignWindowHost::wait_for_key(Display&) {
  // The show loops, so it only comes here if it was told to stop; no key
  // will come, and the picture stays until the program is stopped.
  presenter_.flush();
  for (;;) wait_until(steady_now() + kLongestSleep);
}

void ForeignWindowHost::show_ended(const Display&) { presenter_.discard(); }

void ForeignWindowHost::shown_from(const Display& d, unsigned) { presenter_.jump(d); }

}  // namespace ag
