#include "window/host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "picture/png_writer.h"
#include "app/app.h"
#include "picture/message.h"
#include "app/signals.h"
#include "window/keys.h"

namespace ag {

// Events are polled, never waited for through SDL: SDL's event wait wakes
// itself with an X event sent on a second connection, which can reach the
// server after the window is gone, and Xlib then ends the program with a
// BadWindow error instead of the clean exit a closed window asks for.
// Instead the program sleeps on the X connection itself until something
// arrives or the deadline comes, so an idle window costs one wake-up per
// picture. The sleep is cut short now and then all the same, for an event
// that a reply read it into a queue before the sleep, and for a signal
// that came just before it. Without the connection (Wayland, offscreen)
// it naps briefly between polls instead.
constexpr auto kEventNap = std::chrono::milliseconds(5);
constexpr auto kLongestEventSleep = std::chrono::milliseconds(50);

namespace {

// The X server's connection behind the window, or null on another system.
::Display* x_display(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) return nullptr;
  return wm.info.x11.display;
}

// Whether the X server may give this program OpenGL on a GPU: Mesa's
// drivers come through DRI3 or DRI2, NVIDIA's through its own GLX
// extension. Without any of them (Xvfb, a remote display) OpenGL would be
// drawn by the processor, and only starting it costs some 70 ms before the
// first picture. Unknown (not X11, or built without Xlib): yes.
bool may_have_gpu(::Display* x) {
#if defined(AFTERGLOW_WINDOW_XLIB)
  if (!x) return true;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(x, extension, &opcode, &event, &error)) return true;
  }
  return false;
#else
  (void)x;
  return true;
#endif
}

#if defined(AFTERGLOW_WINDOW_XLIB)
// Xlib's answer to a lost server connection is exit(1) from inside
// whatever call noticed it, and this handler may not return either: the
// run ends here, with the trace and the saved keys written first.
extern "C" int on_lost_display(::Display*) {
  end_now(1, "the connection to the X server was lost; the window is gone");
}
#endif

Nanos steady_now() {
  return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

WindowHost::WindowHost(const Config& config)
    : config_(config),
      presenter_(Presenter::Hooks{steady_now, [this](Nanos t) { wait_until(t); },
                                  [this](const Display& d) { show_picture(d); }},
                 config.speed),
      script_(config.keys),
      current_look_(config.look),
      image_(static_cast<std::size_t>(kWidth) * kScanLines, 0u),
      scratch_(image_.size(), 0u) {
  status_ = ViewerStatus(config.timeline, config.look);
  presenter_.set_cancel([this] { return seeking(); });
}

void WindowHost::attach(Player& player) { player_ = &player; }

std::unique_ptr<WindowHost> WindowHost::create(const Config& config, std::string& error) {
  std::unique_ptr<WindowHost> host(new WindowHost(config));
  if (!host->open_window(error)) return nullptr;
  return host;
}

WindowHost::~WindowHost() {
  close_window();
  if (sdl_up_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowHost::open_window(std::string& error) {
  // SIGINT and SIGTERM stay with the program's own handlers, which end the
  // show with 130 and 143; SDL would turn them into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const std::string other_ways = "play with --headless, --record FILE or --terminal instead";
  // Unless SDL_VIDEODRIVER names a driver, only a real X11 or Wayland
  // display will do: SDL would otherwise settle for its invisible offscreen
  // driver and the show would play to nobody.
  const bool driver_chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!driver_chosen) {
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    const bool x11 = std::getenv("DISPLAY") != nullptr;
    if (!wayland && !x11) {
      error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); " + other_ways;
      return false;
    }
    // Only X11: do not let SDL probe for Wayland (and complain about it).
    if (!wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window (") + SDL_GetError() + "); " + other_ways;
    return false;
  }
  sdl_up_ = true;
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!driver_chosen && (driver == "offscreen" || driver == "dummy" || driver == "evdev")) {
    error = "no display to open a window on (only SDL's " + driver + " driver started); " + other_ways;
    return false;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("afterglow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config_.size.w,
                             config_.size.h, flags);
  if (!window_) {
    error = std::string("cannot open a window (") + SDL_GetError() + "); " + other_ways;
    return false;
  }
#if defined(AFTERGLOW_WINDOW_XLIB)
  if (driver == "x11") XSetIOErrorHandler(on_lost_display);
#endif
  fullscreen_ = config_.fullscreen;
  if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
  hint_until_ = steady_now() + kPlaybackHintTime;
  update_title();
  // A hardware renderer if there is one; a software one otherwise (a
  // virtual X server, a remote display).
  Uint32 accel = SDL_RENDERER_ACCELERATED;
  if (config_.vsync) accel |= SDL_RENDERER_PRESENTVSYNC;
  ::Display* const x = x_display(window_);
  if (x) event_fd_ = ConnectionNumber(x);
  if (may_have_gpu(x)) renderer_ = SDL_CreateRenderer(window_, -1, accel);
  if (renderer_ && is_software_gl()) {
    // OpenGL drawn by the processor (Mesa's llvmpipe on a virtual X server)
    // costs far more than SDL's own software renderer.
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (!renderer_) {
    // Straight to the window through X11 shared memory: the default would
    // put an OpenGL texture behind the window's pixels again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Scaling ourselves beats SDL's software renderer, which scales the
    // whole window for every picture; its renderer stays for pixel formats
    // other than the common 32-bit one.
    direct_ = direct_surface_usable();
    if (!direct_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer_ && !direct_) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  if (renderer_ && !recreate_texture()) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  draw();
  return true;
}

bool WindowHost::is_software_gl() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  // The renderer's context is current once it exists.
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const unsigned char* name = get_string(0x1F01);  // GL_RENDERER
  if (!name) return false;
  const std::string renderer(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (renderer.find(soft) != std::string::npos) return true;
  return false;
}

bool WindowHost::direct_surface_usable() {
  const SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return false;
  // 0x00RRGGBB words, as render_scanlines makes them.
  const SDL_PixelFormat* f = s->format;
  return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0xFF00u && f->Bmask == 0xFFu &&
         s->pitch % 4 == 0;
}

bool WindowHost::recreate_texture() {
  if (texture_) SDL_DestroyTexture(texture_);
  // 0x00RRGGBB words, exactly what render_scanlines produces.
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kWidth, kScanLines);
  if (!texture_) return false;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  ++uploads_;
  return SDL_UpdateTexture(texture_, nullptr, image_.data(), kWidth * 4) == 0;
}

void WindowHost::cycle_look() {
  current_look_ = next_look(current_look_);
  status_.set_look(current_look_);
  drawn_look_.reset();
  update_title();
  draw();
}

LookRenderer& WindowHost::look_renderer(int w, int h, PictureRect r, bool& fresh) {
  fresh = !drawn_look_ || drawn_look_->look() != current_look_ || drawn_look_->width() != w ||
          drawn_look_->height() != h || drawn_look_->layout().picture() != r;
  if (fresh) drawn_look_ = std::make_unique<LookRenderer>(current_look_, w, h, r);
  return *drawn_look_;
}

void WindowHost::close_window() {
  if (look_texture_) SDL_DestroyTexture(look_texture_);
  look_texture_ = nullptr;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  event_fd_ = -1;
  drawn_look_.reset();
  direct_pixels_ = nullptr;
  if (sdl_up_) SDL_PumpEvents();  // let the window go from the screen now
}

std::string WindowHost::renderer_name() const {
  if (direct_) return "window surface";
  SDL_RendererInfo info{};
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "";
  return info.name;
}

PictureRect WindowHost::picture() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  else if (direct_ && window_) SDL_GetWindowSizeInPixels(window_, &w, &h);
  return picture_rect(w, h, config_.integer_scale);
}

// --- Host callbacks ---

void WindowHost::shown(const Display& d, DisplayObserver::Change change) {
  check_signals();
  if (!window_) return;
  if (change == DisplayObserver::Change::TextMode) {
    // The window closes right after; nothing to show.
    presenter_.discard();
    return;
  }
  presenter_.changed(d);
}

void WindowHost::before_poll(Display& d, unsigned poll) {
  check_signals();
  presenter_.at_poll();
  pump_events();
  // A seek leaves this run: what the viewer typed waits for the next one.
  if (seeking()) return;
  keys_.deliver_at_poll(d);
  script_.apply(d, poll);
}

void WindowHost::wait_for_key(Display& d) {
  presenter_.flush();
  pump_events();
  if (seeking()) return;
  keys_.deliver_all(d);
  script_.apply_rest(d);
  if (d.queued_keys() == 0) {
    // A still picture is the end, not a hang: say so at once.
    status_.set_waiting(true);
    update_title();
  }
  while (d.queued_keys() == 0 && window_ && !seeking()) {
    wait_until(steady_now() + kLongestEventSleep);
    if (!seeking()) keys_.deliver_all(d);
  }
}

void WindowHost::shown_from(const Display& d, unsigned) {
  // A clip, a seek or a loop: the picture of the moment it begins with,
  // at once, and the clock from there.
  if (!window_) return;
  status_.set_waiting(false);
  presenter_.jump(d);
  status_.shown(d.cycles());
  update_title();
}

void WindowHost::seek(SeekKind kind) {
  if (!player_ || !player_->seek(SeekRequest{kind}, presenter_.shown_cycles())) return;
  presenter_.discard();
  control_changed_ = true;
}

void WindowHost::show_ended(const Display&) {
  presenter_.discard();
  close_window();
}

// --- Waiting and events ---


void WindowHost::wait_until(Nanos deadline) {
  using namespace std::chrono_literals;
  for (;;) {
    check_signals();
    pump_events();
    const Nanos now = steady_now();
    if (now >= deadline || control_changed_) {
      control_changed_ = false;
      return;
    }
    const Nanos left = deadline - now;
    if (event_fd_ < 0) {
      std::this_thread::sleep_for(std::min<Nanos>(left, kEventNap));
      continue;
    }
    const Nanos nap = std::min<Nanos>(left, kLongestEventSleep);
    const timespec ts{static_cast<time_t>(nap.count() / 1000000000), static_cast<long>(nap.count() % 1000000000)};
    pollfd fds[2] = {{event_fd_, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    // Woken by an event, a signal (also one that came just before) or the
    // time: the loop sorts it out.
    ::ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &ts, nullptr);
  }
}

void WindowHost::pump_events() {
  if (!sdl_up_) return;
  if (hint_until_ != Nanos{0} && steady_now() >= hint_until_) hint_until_ = Nanos{0};
  // Also ends a notice whose time is up.
  update_title();
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  if (redraw_) {
    redraw_ = false;
    draw();
    // Drawing talks to the server, which may read events into a queue the
    // connection no longer shows.
    while (SDL_PollEvent(&e)) handle(e);
  }
}

void WindowHost::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw Interrupted{0};
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw Interrupted{0};
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The renderer lost its textures: make the picture again from what
      // was last shown.
      if (renderer_ && !recreate_texture())
        throw HostFailure{std::string("the window's renderer failed: ") + SDL_GetError()};
      redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      on_key(e.key);
      break;
    default:
      break;
  }
}

void WindowHost::on_key(const SDL_KeyboardEvent& k) {
  const SDL_Scancode sc = k.keysym.scancode;
  const std::size_t slot = static_cast<std::size_t>(sc) < swallowed_.size() ? static_cast<std::size_t>(sc) : 0;
  if (k.type == SDL_KEYDOWN) {
    // Auto-repeat is the window system's; the show takes one press per key.
    if (k.repeat) return;
    if ((k.keysym.mod & KMOD_CTRL) && sc == SDL_SCANCODE_C) throw Interrupted{130};
    const bool alt_enter = (k.keysym.mod & KMOD_ALT) && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER);
    if (const auto key = playback_key_of(sc)) {
      // The viewer's, not the show's: neither press nor release reaches it.
      swallowed_[slot] = true;
      control(*key);
      return;
    }
    if (const auto kind = seek_key_of(sc)) {
      swallowed_[slot] = true;
      seek(*kind);
      return;
    }
    if (sc == SDL_SCANCODE_ESCAPE && !keys_.escape_pending()) {
      // Esc ends the show also while paused: play on to its next poll.
      presenter_.clock().escape(steady_now());
      control_changed_ = true;
    }
    if (sc == SDL_SCANCODE_F12 || sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F9 || alt_enter) {
      // Window controls, not keys of the show: neither press nor release
      // reaches it.
      swallowed_[slot] = true;
      if (sc == SDL_SCANCODE_F12) {
        std::string error;
        if (!save_screenshot(error)) {
          std::fprintf(stderr, "afterglow: %s\n", printable_line(error).c_str());
          status_.notice(printable_line("no screenshot: " + error, 200), steady_now() + kNoticeTime);
          update_title();
        }
      } else if (sc == SDL_SCANCODE_F9) {
        cycle_look();
      } else {
        toggle_fullscreen();
      }
      return;
    }
  } else if (swallowed_[slot]) {
    swallowed_[slot] = false;
    return;
  }
  const auto code = set1_make_code(sc);
  if (!code) return;
  // Held for the show's next poll, however long it is in coming.
  keys_.key(*code, k.type == SDL_KEYDOWN);
  update_title();
}

void WindowHost::control(PlaybackKey key) {
  if (presenter_.clock().control(key, steady_now())) {
    control_changed_ = true;
    update_title();
  }
}

void WindowHost::update_title() {
  if (!window_) return;
  status_.set_escape_pending(keys_.escape_pending());
  const std::string title = status_.title(presenter_.clock(), steady_now(), hint_until_ != Nanos{0});
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title.c_str());
}

void WindowHost::toggle_fullscreen() {
  if (!window_) return;
  const bool want = !fullscreen_;
  if (SDL_SetWindowFullscreen(window_, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  fullscreen_ = want;
  SDL_ShowCursor(want ? SDL_DISABLE : SDL_ENABLE);
  redraw_ = true;
}

// --- Drawing ---

void WindowHost::show_picture(const Display& d) {
  std::copy(d.screen().begin(), d.screen().end(), shown_screen_.begin());
  shown_palette_ = rgb_palette(d);
  render_scanlines(d, std::span<u32, kScanlinePixels>(scratch_.data(), scratch_.size()));
  // Only the scan lines that changed are sent on; none at all for a
  // palette entry that no pixel uses, or a rewrite with the same values.
  int first = -1, last = -1;
  for (int line = 0; line < kScanLines; ++line) {
    const std::size_t at = static_cast<std::size_t>(line) * kWidth;
    if (std::equal(scratch_.begin() + static_cast<std::ptrdiff_t>(at),
                   scratch_.begin() + static_cast<std::ptrdiff_t>(at + kWidth),
                   image_.begin() + static_cast<std::ptrdiff_t>(at)))
      continue;
    if (first < 0) first = line;
    last = line;
  }
  status_.shown(d.cycles());
  update_title();
  if (first < 0) return;
  image_.swap(scratch_);
  if (!direct_) {
    if (!texture_) return;
    const SDL_Rect rows{0, first, kWidth, last - first + 1};
    SDL_UpdateTexture(texture_, &rows, image_.data() + static_cast<std::size_t>(first) * kWidth, kWidth * 4);
  }
  ++uploads_;
  draw(std::pair{first, last});
}

void WindowHost::draw(std::optional<std::pair<int, int>> lines) {
  if (direct_) {
    draw_direct(lines);
    return;
  }
  if (!renderer_) return;
  const PictureRect r = picture();
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  // Clear only when there are bars to blacken: the software renderer would
  // fill the whole window for every picture otherwise.
  if (!(r.x <= 0 && r.y <= 0 && r.x + r.w >= out_w && r.y + r.h >= out_h)) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  if (current_look_ == Look::Sharp) {
    if (r.w > 0 && r.h > 0 && texture_) SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  } else if (SDL_Texture* t = draw_look_texture(r.w, r.h, lines)) {
    SDL_RenderCopy(renderer_, t, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

SDL_Texture* WindowHost::draw_look_texture(int w, int h, std::optional<std::pair<int, int>> lines) {
  if (w <= 0 || h <= 0) {
    drawn_look_.reset();
    return nullptr;
  }
  const auto in = std::span<const u32, kScanlinePixels>(image_.data(), image_.size());
  bool fresh = false;
  LookRenderer& look = look_renderer(w, h, PictureRect{0, 0, w, h}, fresh);
  if (fresh || !look_texture_) {
    if (look_texture_) SDL_DestroyTexture(look_texture_);
    // The look is drawn at the picture's size and copied one to one.
    look_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!look_texture_) {
      drawn_look_.reset();
      return nullptr;
    }
    look_pixels_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
    lines.reset();
  }
  std::vector<std::pair<int, int>> spans{{0, h}};
  if (fresh) {
    look.update(in);
  } else if (lines) {
    look.update(in, lines->first, lines->second);
    spans = look.changed_rows();
  }
  for (const auto& [from, to] : spans) {
    look.draw_rows(in, look_pixels_.data(), w, from, to);
    const SDL_Rect changed{0, from, w, to - from};
    SDL_UpdateTexture(look_texture_, &changed, look_pixels_.data() + static_cast<std::size_t>(from) * w, w * 4);
  }
  return look_texture_;
}

void WindowHost::draw_direct(std::optional<std::pair<int, int>> lines) {
  if (!window_) return;
  // SDL makes the surface again after a resize; until then it is the one
  // drawn into last time.
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s || s->w <= 0 || s->h <= 0) {
    drawn_look_.reset();  // it misses this picture
    return;
  }
  const auto in = std::span<const u32, kScanlinePixels>(image_.data(), image_.size());
  bool fresh = false;
  LookRenderer& look = look_renderer(s->w, s->h, picture_rect(s->w, s->h, config_.integer_scale), fresh);
  if (fresh || direct_pixels_ != s->pixels) {
    direct_pixels_ = s->pixels;
    lines.reset();  // a new surface holds nothing of the picture yet
  }
  // Only the rows that changed are drawn and sent.
  std::vector<std::pair<int, int>> spans{{0, s->h}};
  if (fresh) {
    look.update(in);
  } else if (lines) {
    look.update(in, lines->first, lines->second);
    spans = look.changed_rows();
  }
  if (spans.empty()) return;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
  std::vector<SDL_Rect> changed;
  for (const auto& [from, to] : spans) {
    look.draw_rows(in, static_cast<u32*>(s->pixels), s->pitch / 4, from, to);
    changed.push_back(SDL_Rect{0, from, s->w, to - from});
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size()));
}

bool WindowHost::save_screenshot(std::string& error) {
  const PictureRect r = picture();
  // A minimised or tiny window still gives a picture worth keeping.
  const int w = r.w >= kWidth ? r.w : 1280;
  const int h = r.w >= kWidth ? r.h : 960;
  // As shown: in the window's look.
  std::vector<u32> scaled;
  draw_look(current_look_, std::span<const u32, kScanlinePixels>(image_.data(), image_.size()), w, h, scaled);
  std::vector<u8> picture_png = encode_png_rgb(w, h, scaled, error);
  if (picture_png.empty()) return false;
  std::vector<u8> raw_png = encode_png_indexed(kWidth, kHeight, shown_screen_, shown_palette_, error);
  if (raw_png.empty()) return false;
  auto paths = save_screenshot_pair(config_.screenshot_dir, std::time(nullptr), picture_png, raw_png, error);
  if (!paths) return false;
  std::fprintf(stderr, "afterglow: screenshot saved to %s (raw frame: %s)\n", escaped(paths->picture).c_str(),
               escaped(paths->raw).c_str());
  // The viewer looks at the window, not at a terminal behind it.
  const auto name = [](const std::string& path) { return escaped(std::filesystem::path(path).filename().string()); };
  status_.notice("screenshot " + name(paths->picture) + ", raw frame " + name(paths->raw), steady_now() + kNoticeTime);
  update_title();
  return true;
}

}  // namespace ag
