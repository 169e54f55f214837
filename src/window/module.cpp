// The default way to play: the show in a window (see host.h).
#include "app/modules.h"
#include "app/player.h"
#include "app/status.h"
#include "window/foreign.h"
#include "window/host.h"

#include <cstdlib>

#include "picture/message.h"

namespace ag {

namespace {

// --window-id and --root: another program's window.
std::unique_ptr<Host> make_foreign_host(const Options& options, std::string& error) {
  ForeignWindowHost::Config config;
  config.integer_scale = options.integer_scale;
  config.speed = options.speed;
  config.look = options.look;
  if (!options.window_id.empty()) {
    config.window = x11_window_id(options.window_id);
    config.named_by = "--window-id";
  } else if (const char* handed = std::getenv("XSCREENSAVER_WINDOW"); handed && *handed) {
    config.window = x11_window_id(handed);
    config.named_by = "XSCREENSAVER_WINDOW";
    if (!config.window) {
      error = "XSCREENSAVER_WINDOW is not an X11 window id (decimal or 0x hex): " + in_quotes(handed);
      return nullptr;
    }
  }
  return ForeignWindowHost::create(config, error);
}

}  // namespace

std::unique_ptr<Host> make_window_host(const Options& options, std::string& error) {
  if (!options.window_id.empty() || options.root) return make_foreign_host(options, error);
  WindowHost::Config config;
  config.size = window_size(options.scale);
  config.fullscreen = options.fullscreen;
  config.integer_scale = options.integer_scale;
  config.vsync = options.fps != 0;
  config.keys = options.keys;
  config.speed = options.speed;
  config.look = options.look;
  config.timeline = options.map ? options.map->timeline(options.clip) : measure_show(options.fps, options.clip);
  return WindowHost::create(config, error);
}

namespace {
// Makes this frontend known to the program when its module is loaded.
[[maybe_unused]] const bool registered = register_frontend(RunMode::Window, make_window_host);
}  // namespace

}  // namespace ag
