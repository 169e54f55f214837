#pragma once
// Command-line options (GNU style: --name VALUE or --name=VALUE).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/keys.h"
#include "app/time_spec.h"
#include "driver/host.h"
#include "picture/look.h"

namespace ag {

struct ShowMap;

enum class RunMode { Window, Headless, Record, Terminal };

struct Options {
  RunMode mode = RunMode::Window;
  std::string trace_path;     // --trace FILE
  std::string dump_dir;       // --dump DIR
  std::vector<KeyEvent> keys; // --keys LIST or --keys @FILE
  std::string save_keys_path; // --save-keys FILE ("-": standard output)
  Clip clip;                  // --start SCENE, --stop SCENE (and the moments of --at, --until)
  std::optional<TimeSpec> at;     // --at TIME
  std::optional<TimeSpec> until;  // --until TIME
  bool loop = false;          // --loop (window, terminal)
  double speed = 1.0;         // --speed X (window, terminal)
  unsigned fps = 35;          // --fps N, 0 = unpaced
  // Window
  unsigned scale = 0;         // --scale N: window of 320N x 240N (0 = default 960 x 720)
  bool fullscreen = false;    // --fullscreen
  bool integer_scale = false; // --integer-scale
  std::string window_id;      // --window-id ID: draw into this X11 window
  bool root = false;          // --root: the root window or $XSCREENSAVER_WINDOW
  // Recording
  std::string record_path;    // --record FILE
  std::string frames_dir;     // --frames DIR
  unsigned width = 960;       // --size WxH
  unsigned height = 720;
  Look look = Look::Sharp;    // --look sharp|smooth|crt (window, recording, terminal)
  unsigned jobs = 0;          // --jobs N: cores for recording (0 = all)
  bool cfr = false;           // --cfr: a video frame for every refresh
  // Terminal
  std::string terminal_kind = "auto";  // --terminal[=symbols|sixels|kitty]
  // Benchmark
  bool bench = false;         // --bench (headless)
  bool help = false;
  bool version = false;
  // Not an option: the headless pass the program makes of the clip for
  // seeking and the viewer's status (window, terminal).
  std::shared_ptr<const ShowMap> map;
};

struct ParseResult {
  std::optional<Options> options;  // empty on a usage error
  std::string error;               // one line naming the problem
  int exit_code = 2;               // 2 for a usage error, 1 for a file that could not be read
};

ParseResult parse_command_line(const std::vector<std::string>& args);

// An X11 window id as --window-id takes it and XScreenSaver hands it over
// (decimal, or hex after 0x); 0 when the text is not one.
unsigned long x11_window_id(std::string_view text);

// An option the parser accepts: its name and whether it takes a value
// (--name VALUE or --name=VALUE) or only an optional one (--name[=VALUE]).
struct OptionSpec {
  std::string name;
  bool takes_value = false;
  bool value_optional = false;
};
std::vector<OptionSpec> option_table();
std::string usage_text();

}  // namespace ag
