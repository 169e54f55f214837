// The default way to play: the show in a window (see host.h).
#include "app/modules.h"
#include "app/player.h"
#include "app/status.h"
#include "window/host.h"

namespace ag {

std::unique_ptr<Host> make_window_host(const Options& options, std::string& error) {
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
