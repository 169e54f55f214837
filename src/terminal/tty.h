#pragma once
// The terminal device of the terminal frontend: raw keyboard mode, the
// alternate screen with a hidden cursor, and putting all of it back on
// every way out (normal end, exceptions, Ctrl-C, SIGTERM, a crash).
#include <optional>
#include <string>
#include <string_view>

namespace ag {

struct TerminalSize {
  int cols = 80, rows = 24;
  int width_px = 0, height_px = 0;  // 0: the terminal does not say
  bool operator==(const TerminalSize&) const = default;
};

// The queries sent once at start-up: cursor visibility (DECRQM 25), the cell
// size in pixels (CSI 16 t) and the device attributes (DA1), which every
// terminal answers and so ends the wait. The Linux console knows no
// intermediate bytes and would print part of DECRQM, so it gets the rest only.
inline constexpr std::string_view kCursorQuery = "\x1b[?25$p";
inline constexpr std::string_view kProbeQueries = "\x1b[16t\x1b[c";

struct ProbeReply {
  bool answered = false;  // the device attributes came
  bool sixels = false;    // and list sixel graphics (attribute 4)
  int cell_width = 0, cell_height = 0;  // 0: not told
  std::optional<bool> cursor_visible;   // nullopt: not told
};
// Scans what the terminal sent after the queries for the replies (other
// bytes, such as keys typed meanwhile, are skipped).
ProbeReply parse_probe_reply(std::string_view bytes);

class Tty {
 public:
  Tty() = default;
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Output goes to standard output, which must be a terminal; keys come
  // from standard input when that is the terminal, else from /dev/tty.
  bool open(std::string& error);
  // Raw mode: no echo, no line editing, no signals from keys (Ctrl-C and
  // Ctrl-Z arrive as bytes), no flow control. restore() undoes it.
  bool raw_mode(std::string& error);
  // Sends the queries and collects the replies for up to `timeout_ms`;
  // every byte read is appended to `read` for the key decoder.
  ProbeReply probe(int timeout_ms, std::string& read);
  // The alternate screen, cleared, with the cursor hidden. `restore_extra`
  // is written first when the screen is put back (graphics clean-up);
  // `show_cursor` says whether the cursor is to be visible afterwards.
  bool start_screen(std::string_view restore_extra, bool show_cursor, std::string& error);
  // Puts the terminal back as it was; safe to call more than once.
  void restore();
  bool active() const;

  // Writes everything; false with `error` set when the terminal is gone.
  bool write_all(std::string_view bytes, std::string& error);
  // Waits until input arrives, a signal comes or `timeout_ms` pass, then
  // appends what can be read at once. False with `error` set when the
  // terminal is gone.
  bool read_input(std::string& out, int timeout_ms, std::string& error);
  TerminalSize size() const;

 private:
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool own_in_fd_ = false;
};

}  // namespace ag
