// The terminal frontend: plays the show in the terminal it was started
// from, paced on the show's virtual time like the window.
//
// The show tells the host of every change of the shown picture at the
// virtual time it happens. A copy of the display is kept as the pending
// picture; it is drawn once its time has come (TerminalPacer) and the next
// change (at a later time) or an Esc poll shows that it is complete, so
// that the 256 entry writes of one palette upload draw one picture, not 256.
#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "app/player.h"
#include "app/modules.h"
#include "app/playback.h"
#include "app/signals.h"
#include "app/status.h"
#include "picture/message.h"
#include "picture/png_writer.h"
#include "terminal/keys.h"
#include "terminal/pacing.h"
#include "terminal/picture.h"
#include "terminal/screen.h"
#include "terminal/tty.h"

namespace ag {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_stop = 0;
extern "C" void on_winch(int) { g_resized = 1; }
// A stop from outside (kill -TSTP): stop as Ctrl-Z does, with the terminal
// given back first.
extern "C" void on_tstp(int) { g_stop = 1; }

// Sixel images are sent at the box's real pixel size and cannot be scaled
// by the terminal; twice the show's size is sharp enough, and larger images
// cost more than terminals parse at the show's pace.
constexpr int kMaxSixelWidth = 640, kMaxSixelHeight = 480;

// Cell colours this close (per 8-bit channel, two steps of the display's
// 6-bit colour) count as the same: most of a glow's slow changes then cost
// nothing, which more than halves the bytes sent.
constexpr int kColourTolerance = 8;

constexpr std::string_view kKittyDeleteAll = "\x1b_Ga=d,d=A,q=2\x1b\\";
constexpr std::string_view kKittyDeleteHere = "\x1b_Ga=d,d=C,q=2\x1b\\";
// The terminal's title tells the viewer's keys and state; the title it had
// is pushed first and popped when the terminal is given back.
constexpr std::string_view kTitlePush = "\x1b[22;2t", kTitlePop = "\x1b[23;2t";

constexpr std::string_view kSyncBegin = "\x1b[?2026h", kSyncEnd = "\x1b[?2026l";

// What putting the terminal back writes first.
std::string restore_extra(TerminalKind kind) {
  std::string extra(kTitlePop);
  if (kind == TerminalKind::Kitty) extra += kKittyDeleteAll;
  return extra;
}

Clock::duration virtual_time(const Display& d) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(d.seconds()));
}

class TerminalHost final : public Host, public SeekingHost {
 public:
  TerminalHost(std::unique_ptr<Tty> tty, TerminalKind kind, ProbeReply probe, std::string early_input, double speed,
               Look look, ShowTimeline timeline)
      : tty_(std::move(tty)),
        kind_(kind),
        probe_(probe),
        converter_(kind, look),
        pacer_(speed),
        status_(std::move(timeline), look) {
    hint_until_ = Clock::now() + kPlaybackHintTime;
    start_title();
    img_.assign(static_cast<std::size_t>(kWidth) * kScanLines, 0);
    writer_.set_tolerance(kColourTolerance);
    decoder_.feed(early_input, Clock::now());
    relayout(true);  // may throw: nothing to undo yet
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, &old_winch_);
    sa.sa_handler = on_tstp;
    sigaction(SIGTSTP, &sa, &old_tstp_);
  }

  ~TerminalHost() override {
    tty_->restore();
    sigaction(SIGWINCH, &old_winch_, nullptr);
    sigaction(SIGTSTP, &old_tstp_, nullptr);
  }

  void attach(Player& player) override { player_ = &player; }

  void shown(const Display& d, DisplayObserver::Change c) override {
    if (ended_) return;
    pump(Clock::now());
    if (seeking()) return;
    if (c == DisplayObserver::Change::TextMode) return;  // the end: show_ended restores the terminal
    if (!pacer_.started()) pacer_.start(Clock::now(), virtual_time(d));
    if (pending_ && d.cycles() != snap_.cycles()) show_pending(virtual_time(d), false);
    snap_ = d;
    pending_ = true;
  }

  void before_poll(Display& d, unsigned) override {
    if (pending_) show_pending(std::nullopt, false);
    pump(Clock::now());
    // A seek leaves this run: what the viewer typed waits for the next one.
    if (seeking()) return;
    feeder_.before_poll(d);
  }

  void wait_for_key(Display& d) override {
    if (pending_) show_pending(std::nullopt, true);
    if (seeking()) return;
    feeder_.deliver_all(d);
    if (d.queued_keys() > 0) return;
    // A still picture is the end, not a hang: say so at once.
    status_.set_waiting(true);
    show_status();
    for (;;) {
      pump(Clock::now() + milliseconds(500), true);
      if (seeking()) return;
      feeder_.deliver_all(d);
      if (d.queued_keys() > 0) return;
    }
  }

  void show_ended(const Display&) override {
    ended_ = true;
    tty_->restore();
  }

  // A clip, a seek or a loop: the picture of the moment it begins with,
  // drawn at once (also while paused), and the clock from there.
  void shown_from(const Display& d, unsigned) override {
    pacer_.start(Clock::now(), virtual_time(d));
    snap_ = d;
    pending_ = true;
    jumped_ = true;
    status_.set_waiting(false);
    status_.shown(d.cycles());
    show_status();
  }

 private:
  [[noreturn]] void fail(const std::string& message) {
    // Put the terminal back first, so that the message is seen.
    tty_->restore();
    throw HostFailure{message};
  }

  // Reads keys and looks at signals and resizes until `until` (at least
  // once); with `until_key` it returns as soon as a key is waiting.
  void pump(Clock::time_point until, bool until_key = false) {
    std::string bytes, error;
    for (;;) {
      auto now = Clock::now();
      int timeout = 0;
      if (until > now) {
        auto wake = until;
        if (auto dl = decoder_.deadline(); dl && *dl < wake) wake = *dl;
        // Signals end the wait early; the cap covers one that comes just
        // before it begins.
        auto wait = std::chrono::ceil<milliseconds>(wake - now);
        timeout = static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, 50));
      }
      bytes.clear();
      if (!tty_->read_input(bytes, timeout, error)) fail(error);
      now = Clock::now();
      decoder_.feed(bytes, now);
      decoder_.expire(now);
      for (const TerminalInput& in : decoder_.take()) {
        switch (in.kind) {
          case TerminalInput::Kind::Key:
            if (const auto kind = seek_key_of(in.scan_code)) {
              // The viewer's: the show never sees these.
              seek(*kind);
              break;
            }
            // Esc ends the show also while paused: play on to its next poll.
            if (in.scan_code == Display::kEscape && !feeder_.escape_pending()) {
              pacer_.escape(now);
              controls_changed();
            }
            feeder_.push(in.scan_code);
            break;
          case TerminalInput::Kind::Control:
            if (pacer_.control(in.control, now)) controls_changed();
            break;
          case TerminalInput::Kind::NextLook: next_look(); break;
          case TerminalInput::Kind::Screenshot: screenshot(); break;
          case TerminalInput::Kind::Interrupt: throw Interrupted{130};
          case TerminalInput::Kind::Suspend: suspend(); break;
        }
      }
      check_signals();
      if (g_stop) {
        g_stop = 0;
        suspend();
      }
      if (g_resized) {
        g_resized = 0;
        relayout(false);
      }
      if (hint_until_ && now >= *hint_until_) hint_until_.reset();
      // Also ends a notice whose time is up.
      show_status();
      if (until_key && feeder_.has_pending()) return;
      if (control_changed_) {  // a paused wait looks again at once
        control_changed_ = false;
        return;
      }
      if (Clock::now() >= until) return;
    }
  }

  bool seeking() const { return player_ && player_->seeking(); }

  void seek(SeekKind kind) {
    if (!player_ || !player_->seek(SeekRequest{kind}, shown_cycles_)) return;
    pending_ = false;
    control_changed_ = true;
  }

  void controls_changed() {
    control_changed_ = true;
    show_status();
  }

  void start_title() {
    std::string error;
    if (!tty_->write_all(kTitlePush, error)) fail(error);
    title_.clear();
    show_status();
  }

  // The status in the terminal's title and on its last row, each written
  // when it changed.
  void show_status() {
    status_.set_escape_pending(feeder_.escape_pending());
    const auto now = Clock::now();
    const Nanos at = std::chrono::duration_cast<Nanos>(now.time_since_epoch());
    std::string out;
    const std::string title = status_.title(pacer_.view(), at, hint_until_.has_value());
    if (title != title_) {
      title_ = title;
      out += "\x1b]2;" + title + "\x07";
    }
    const std::string line = status_.line(pacer_.view(), at);
    if (line != status_line_ && size_.rows >= 2) {
      status_line_ = line;
      out += "\x1b[0m\x1b[" + std::to_string(size_.rows) + ";1H" + fit_columns(line, size_.cols) + "\x1b[K";
      writer_.cursor_moved();
    }
    std::string error;
    if (!out.empty() && !tty_->write_all(out, error)) fail(error);
  }

  // As much of `text` as fits in `cols` columns less the last, where a
  // character would leave a wrap pending (one column a character: the
  // status is our own words, middle dots and file names).
  static std::string fit_columns(const std::string& text, int cols) {
    std::size_t bytes = 0;
    for (int n = 0; bytes < text.size() && n < cols - 1; ++n) {
      ++bytes;
      while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
    }
    return text.substr(0, bytes);
  }

  // F9: the next look, the picture drawn again in it.
  void next_look() {
    converter_.set_look(ag::next_look(converter_.look()));
    status_.set_look(converter_.look());
    relayout(true);
    show_status();
  }

  // F12: the picture as the show drew it (the window's shot at 1280 x 960
  // in the look) and the raw frame, into the working directory.
  void screenshot() {
    std::string error;
    std::string notice;
    if (!drawn_) {
      notice = "no screenshot: nothing shown yet";
    } else {
      std::vector<u32> scaled;
      draw_look(converter_.look(), std::span<const u32, kScanlinePixels>(last_img_.data(), last_img_.size()), 1280,
                960, scaled);
      std::vector<u8> picture = encode_png_rgb(1280, 960, scaled, error);
      std::vector<u8> raw;
      if (!picture.empty()) raw = encode_png_indexed(kWidth, kHeight, shown_screen_, shown_palette_, error);
      std::optional<ScreenshotPaths> paths;
      if (!raw.empty()) paths = save_screenshot_pair(".", std::time(nullptr), picture, raw, error);
      const auto name = [](const std::string& path) { return escaped(std::filesystem::path(path).filename().string()); };
      notice = paths ? "screenshot " + name(paths->picture) + ", raw frame " + name(paths->raw)
                     : printable_line("no screenshot: " + error, 200);
    }
    status_.notice(notice, std::chrono::duration_cast<Nanos>(Clock::now().time_since_epoch()) + kNoticeTime);
    show_status();
  }

  // The pending picture's time has come or passed; `superseded_at` is when
  // the next change replaced it, if it has been.
  void show_pending(std::optional<Clock::duration> superseded_at, bool always) {
    const auto at = virtual_time(snap_);
    // Paused, the picture waits; a step lets it through. The picture a
    // seek lands on goes up at once.
    if (jumped_) {
      jumped_ = false;
      always = true;
    } else {
      for (auto now = Clock::now(); !pacer_.ready(at, now); now = Clock::now()) {
        pump(pacer_.wake(at, now));
        if (seeking()) {
          pending_ = false;
          return;
        }
      }
    }
    const auto now = Clock::now();
    pending_ = false;
    if (!pacer_.should_draw(virtual_time(snap_), superseded_at, now, always)) return;
    render_scanlines(snap_, std::span<u32, static_cast<std::size_t>(kWidth) * kScanLines>(img_.data(), img_.size()));
    std::copy(snap_.screen().begin(), snap_.screen().end(), shown_screen_.begin());
    shown_palette_ = rgb_palette(snap_);
    draw(img_, false);
    pacer_.drawn(now);
    status_.shown(snap_.cycles());
    shown_cycles_ = snap_.cycles();
    show_status();
  }

  void draw(const std::vector<u32>& image, bool full) {
    if (!full && drawn_ && image == last_img_) return;
    out_.clear();
    if (kind_ == TerminalKind::Symbols) {
      converter_.to_cells(image, cells_);
      diff_.clear();
      writer_.update(cells_, diff_);
      if (!diff_.empty()) {
        out_ += kSyncBegin;
        out_ += diff_;
        out_ += kSyncEnd;
      }
    } else {
      converter_.to_graphics(image, diff_);
      out_ += kSyncBegin;
      out_ += "\x1b[" + std::to_string(box_.row + 1) + ";" + std::to_string(box_.col + 1) + "H";
      if (kind_ == TerminalKind::Kitty) out_ += kKittyDeleteHere;
      out_ += diff_;
      out_ += kSyncEnd;
    }
    std::string error;
    if (!out_.empty() && !tty_->write_all(out_, error)) fail(error);
    if (&image != &last_img_) last_img_ = image;
    drawn_ = true;
  }

  void relayout(bool force) {
    const TerminalSize s = tty_->size();
    if (!force && s == size_) return;
    size_ = s;
    int cw = 10, ch = 20;  // a common cell when the terminal does not say
    if (s.width_px > 0 && s.height_px > 0) {
      cw = std::max(1, s.width_px / s.cols);
      ch = std::max(1, s.height_px / s.rows);
    } else if (probe_.cell_width > 0 && probe_.cell_height > 0) {
      cw = probe_.cell_width;
      ch = probe_.cell_height;
    }
    const double aspect = static_cast<double>(ch) / cw;
    if (kind_ == TerminalKind::Symbols) {
      // The last row is the status line.
      box_ = fit_picture(s.cols, std::max(1, s.rows - 1), aspect);
    } else {
      // Keep the last row free: an image that reaches it scrolls the
      // screen, and it holds the status line.
      int rows = std::max(1, s.rows - 1), cols = s.cols;
      if (kind_ == TerminalKind::Sixels) {
        cols = std::min(cols, std::max(1, kMaxSixelWidth / cw));
        rows = std::min(rows, std::max(1, kMaxSixelHeight / ch));
      }
      box_ = fit_picture(cols, rows, aspect);
      box_.col = (s.cols - box_.cols) / 2;
      box_.row = (std::max(1, s.rows - 1) - box_.rows) / 2;
    }
    converter_.configure(box_.cols, box_.rows, cw, ch);
    writer_.reset(box_, s.cols);
    std::string clear = "\x1b[0m\x1b[H\x1b[2J";
    if (kind_ == TerminalKind::Kitty) clear += kKittyDeleteAll;
    std::string error;
    if (!tty_->write_all(clear, error)) fail(error);
    if (drawn_) draw(last_img_, true);
    status_line_.clear();  // cleared with the rest
    show_status();
  }

  // Ctrl-Z: give the terminal back, stop, and take it again on fg.
  void suspend() {
    const auto before = Clock::now();
    tty_->restore();
    struct sigaction dfl {}, mine {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &mine);
    std::raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &mine, nullptr);
    std::string error;
    if (!tty_->raw_mode(error)) fail(error);
    if (!tty_->start_screen(restore_extra(kind_), probe_.cursor_visible.value_or(true), error)) fail(error);
    start_title();
    pacer_.shift(Clock::now() - before);
    relayout(true);
  }

  std::unique_ptr<Tty> tty_;
  TerminalKind kind_;
  ProbeReply probe_;
  PictureConverter converter_;
  KeyDecoder decoder_;
  KeyFeeder feeder_;
  CellWriter writer_;
  struct sigaction old_winch_ {}, old_tstp_ {};

  TerminalSize size_;
  CellBox box_;
  Display snap_;          // the pending picture
  bool pending_ = false;  // snap_ has not been drawn or skipped yet
  bool jumped_ = false;   // snap_ is where a seek landed: draw it at once
  bool ended_ = false;
  Player* player_ = nullptr;
  u64 shown_cycles_ = 0;  // the virtual time of the picture drawn last
  TerminalPacer pacer_;
  bool drawn_ = false;
  std::vector<u32> img_, last_img_;
  std::vector<Cell> cells_;
  std::string out_, diff_;
  bool control_changed_ = false;  // ends a wait early
  std::optional<Clock::time_point> hint_until_;  // the title names the keys until then
  std::string title_, status_line_;
  ViewerStatus status_;
  // The frame behind the picture drawn last, for the raw screenshot.
  ScreenPage shown_screen_{};
  std::array<u32, 256> shown_palette_{};
};

}  // namespace

std::unique_ptr<Host> make_terminal_host(const Options& options, std::string& error) {
  auto tty = std::make_unique<Tty>();
  if (!tty->open(error) || !tty->raw_mode(error)) return nullptr;
  std::string early_input;
  const ProbeReply reply = tty->probe(300, early_input);
  const bool multiplexer = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
  const TerminalKind kind =
      choose_terminal_kind(options.terminal_kind, reply.answered, reply.sixels, graphics_from_environment(), multiplexer);
  if (!tty->start_screen(restore_extra(kind), reply.cursor_visible.value_or(true), error)) return nullptr;
  try {
    return std::make_unique<TerminalHost>(std::move(tty), kind, reply, std::move(early_input), options.speed,
                                          options.look, options.map ? options.map->timeline(options.clip) : measure_show(options.fps, options.clip));
  } catch (const HostFailure& failure) {  // the terminal is back as it was
    error = failure.message;
    return nullptr;
  }
}

namespace {
// Makes this frontend known to the program when its module is loaded.
[[maybe_unused]] const bool registered = register_frontend(RunMode::Terminal, make_terminal_host);
}  // namespace

}  // namespace ag
