// The terminal frontend played in a real terminal: a private tmux server
// runs the program in a pane; keys go in with send-keys, the screen comes
// out with capture-pane.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/failure_support.h"
#include "support/process_support.h"
#include "support/run_binary.h"

namespace ag {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::shell_quote;
using testing::TempDir;
using testing::Clock;

// One private tmux server, killed when the test ends however it ends.
class Tmux {
 public:
  Tmux() {
    static int counter = 0;
    socket_ = "afterglow-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  }
  ~Tmux() {
    tmux("kill-server");
    // tmux leaves its socket behind.
    std::error_code ec;
    if (!socket_path_.empty()) std::filesystem::remove(socket_path_, ec);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string tmux(const std::string& args) const {
    return testing::capture("timeout 10 tmux -u -L " + socket_ + " -f /dev/null " + args);
  }
  void start(int cols, int rows, const std::string& command) {
    tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + shell_quote(command));
    socket_path_ = format("#{socket_path}");
  }
  std::string capture(bool escapes) const { return tmux(std::string("capture-pane -p") + (escapes ? " -e" : "")); }
  std::string format(const std::string& f) const {
    std::string s = tmux("display-message -p " + shell_quote(f));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  void keys(const std::string& k) const { tmux("send-keys " + k); }
  int pane_pid() const { return std::atoi(format("#{pane_pid}").c_str()); }

 private:
  std::string socket_;
  std::string socket_path_;
};

// Every look at the pane starts a tmux process: one every 50 ms is plenty.
template <typename F>
bool wait_until(F done, std::chrono::milliseconds limit) {
  return testing::wait_until(done, limit, 50ms);
}

// The afterglow process in the pane: the pane's shell leads a session of
// its own.
int show_pid(int session) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::string stat = read_file(e.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(afterglow)") == std::string::npos) continue;
    int ppid = 0, pgrp = 0, sid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &state, &ppid, &pgrp, &sid) == 4 && sid == session)
      return std::atoi(name.c_str());
  }
  return 0;
}

// Lines of a capture that hold true-colour cells.
std::vector<std::string> coloured_lines(const std::string& capture) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < capture.size()) {
    std::size_t nl = capture.find('\n', start);
    if (nl == std::string::npos) nl = capture.size();
    std::string line = capture.substr(start, nl - start);
    if (line.find("8;2;") != std::string::npos) lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

// Columns before the first true-colour cell of a captured line.
std::size_t left_margin(const std::string& line) {
  std::size_t cols = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b') {
      const std::size_t m = line.find('m', i);
      if (m == std::string::npos) break;
      if (line.substr(i, m - i).find("8;2;") != std::string::npos) return cols;
      i = m + 1;
      continue;
    }
    ++cols;
    ++i;
  }
  return std::string::npos;
}

bool shows_a_colour_other_than_black(const std::string& capture) {
  static const std::regex rgb("\x1b\\[[0-9;]*[34]8;2;([0-9]+);([0-9]+);([0-9]+)");
  for (auto it = std::sregex_iterator(capture.begin(), capture.end(), rgb); it != std::sregex_iterator(); ++it)
    if ((*it)[1] != "0" || (*it)[2] != "0" || (*it)[3] != "0") return true;
  return false;
}

// Whether the show's first scene draws anything: a headless run's trace
// says whether the Bolts scene presents frames.
bool bolts_presents_frames() {
  TempDir dir;
  auto r = testing::run_afterglow({"--headless", "--trace", (dir / "t.txt").string()});
  return r.exit_code == 0 && read_file(dir / "t.txt").find(" bolts ") != std::string::npos;
}

class TerminalShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bolts_draws_ = bolts_presents_frames(); }
  void SetUp() override {
    if (!testing::on_path("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  // Starts the show in a pane of cols x rows under a shell that records the
  // terminal settings before and after, and the exit code. Should the test
  // die before it kills the server, the show and the pane still end within
  // minutes.
  void start(int cols, int rows, const std::string& options = "") {
    // In the test's directory, where F12 saves.
    const std::string script = "cd " + shell_quote(dir_.path.string()) + "; stty -g > " + shell_quote((dir_ / "stty.before").string()) +
                               "; echo BEFORE-MARK; timeout --foreground 150 " + shell_quote(AFTERGLOW_BINARY) +
                               " --terminal --trace " + shell_quote((dir_ / "trace.txt").string()) + " " + options +
                               "; rc=$?; stty -g > " + shell_quote((dir_ / "stty.after").string()) +
                               "; echo AFTER-MARK; echo $rc > " + shell_quote((dir_ / "rc.tmp").string()) +
                               " && mv " + shell_quote((dir_ / "rc.tmp").string()) + " " +
                               shell_quote((dir_ / "rc").string()) + "; exec sleep 60";
    tmux_.start(cols, rows, script);
  }

  // The picture area is drawn: every row of a 4:3 box of the pane above
  // its status line holds true-colour cells, and the box is centred.
  void expect_picture_drawn(int cols, int rows) {
    const int width = static_cast<int>(std::lround((rows - 1) * 2 * 4 / 3.0));
    ASSERT_LE(width, cols) << "the test expects a wide pane";
    std::vector<std::string> lines;
    const bool drawn = wait_until(
        [&] {
          lines = coloured_lines(tmux_.capture(true));
          return static_cast<int>(lines.size()) == rows - 1;
        },
        15s);
    ASSERT_TRUE(drawn) << "rows with colour: " << lines.size() << "\n" << tmux_.capture(false);
    EXPECT_EQ(tmux_.format("#{alternate_on} #{cursor_flag}"), "1 0") << "alternate screen, cursor hidden";
    for (const std::string& line : lines)
      EXPECT_EQ(left_margin(line), static_cast<std::size_t>((cols - width) / 2)) << "left margin of the picture";
    if (bolts_draws_) {
      EXPECT_TRUE(wait_until([&] { return shows_a_colour_other_than_black(tmux_.capture(true)); }, 15s))
          << "the Bolts scene shows its glow";
    }
  }

  int wait_exit(std::chrono::milliseconds limit) {
    const auto rc = dir_ / "rc";
    if (!wait_until([&] { return std::filesystem::exists(rc); }, limit)) return -1;
    return std::atoi(read_file(rc).c_str());
  }

  // The terminal is as it was before: the main screen with what was on it
  // (and nothing of the picture), the cursor shown, the same settings.
  // `shell_note`: the shell reports how the program died between the marks.
  void expect_terminal_restored(bool shell_note = false) {
    EXPECT_EQ(tmux_.format("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_EQ(read_file(dir_ / "stty.before"), read_file(dir_ / "stty.after"));
    const std::string screen = tmux_.capture(false);
    const std::string marks = "BEFORE-MARK\nAFTER-MARK\n";
    if (shell_note) {
      EXPECT_EQ(screen.rfind("BEFORE-MARK\n", 0), 0u) << screen;
      EXPECT_NE(screen.find("\nAFTER-MARK\n"), std::string::npos) << screen;
      EXPECT_EQ(screen.find("\u2580"), std::string::npos) << screen;
      EXPECT_EQ(screen.find("\u2584"), std::string::npos) << screen;
    } else {
      EXPECT_EQ(screen.rfind(marks, 0), 0u) << screen;
      EXPECT_EQ(screen.find_first_not_of("\n", marks.size()), std::string::npos) << screen;
    }
    EXPECT_TRUE(coloured_lines(tmux_.capture(true)).empty());
  }

  std::string trace() const { return read_file(dir_ / "trace.txt"); }

  // The trace of the saved session (session.keys) played headless with
  // `options`, or the program's message when it failed (no trace equals it).
  std::string headless_replay(std::vector<std::string> options = {}) const {
    TempDir replay;
    options.insert(options.begin(), "--headless");
    for (const std::string& a : {std::string("--keys"), "@" + (dir_ / "session.keys").string(), std::string("--trace"),
                                 (replay / "t.txt").string()})
      options.push_back(a);
    const auto r = testing::run_afterglow(options);
    return r.exit_code == 0 ? read_file(replay / "t.txt") : "exit " + std::to_string(r.exit_code) + ": " + r.err;
  }

  // The pane's last row: the status line.
  std::string status_line() const {
    const std::string screen = tmux_.capture(false);
    std::size_t end = screen.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = screen.rfind('\n', end);
    return screen.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
  }
  bool status_has(const std::string& part, std::chrono::milliseconds limit = 15s) const {
    return wait_until([&] { return status_line().find(part) != std::string::npos; }, limit);
  }

  static inline bool bolts_draws_ = false;
  TempDir dir_;
  Tmux tmux_;
};

TEST_F(TerminalShow, EscEndsTheShowAndTheTerminalComesBack) {
  start(80, 25);
  ASSERT_NO_FATAL_FAILURE(expect_picture_drawn(80, 25));
  tmux_.keys("Escape");
  // Normally the Esc comes during the Bolts scene and ends it at its next
  // frame; on a slow machine it may fall into the palette morph after it,
  // which polls nothing for 11 seconds.
  EXPECT_EQ(wait_exit(30s), 0);
  expect_terminal_restored();
  // The Esc was seen at a poll when the show has polls (the queued Esc then
  // also answers the final key wait).
  const std::string t = trace();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(t, m, std::regex("end polls=([0-9]+)"))) << t;
  if (std::stoi(m[1]) > 0) EXPECT_NE(t.find("\nescape "), std::string::npos) << t;
}

TEST_F(TerminalShow, AfterTheLastSceneAKeyExits) {
  // Unpaced, the show only waits where its own time passes (palette morph,
  // stretch, card pause).
  start(80, 25, "--fps 0");
  ASSERT_NO_FATAL_FAILURE(expect_picture_drawn(80, 25));
  // Wait for the picture to stand still: the last frame, waiting for a key
  // (or a still moment of the show, whose key then waits in the queue).
  std::string last = tmux_.capture(true);
  auto still_since = Clock::now();
  wait_until(
      [&] {
        std::string now = tmux_.capture(true);
        if (now != last) {
          last = now;
          still_since = Clock::now();
        }
        return Clock::now() - still_since > 1500ms;
      },
      90s);
  ASSERT_EQ(tmux_.format("#{alternate_on}"), "1") << "the show does not end without a key";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "rc"));
  tmux_.keys("space");
  EXPECT_EQ(wait_exit(90s), 0);
  expect_terminal_restored();
  EXPECT_NE(trace().find("\nend polls="), std::string::npos);
}

TEST_F(TerminalShow, CtrlCStopsWithCode130AndTheTerminalComesBack) {
  start(100, 30);
  ASSERT_NO_FATAL_FAILURE(expect_picture_drawn(100, 30));
  tmux_.keys("C-c");
  EXPECT_EQ(wait_exit(10s), 130);
  expect_terminal_restored();
}

// Ctrl-C ends the program before the show does: the keys the show saw are
// saved all the same.
TEST_F(TerminalShow, CtrlCSavesTheKeysTheShowSaw) {
  start(100, 30, "--save-keys " + shell_quote((dir_ / "session.keys").string()));
  ASSERT_NO_FATAL_FAILURE(expect_picture_drawn(100, 30));
  tmux_.keys("a");
  std::this_thread::sleep_for(600ms);  // the Bolts scene polls every frame
  tmux_.keys("C-c");
  EXPECT_EQ(wait_exit(10s), 130);
  expect_terminal_restored();
  // A terminal sends no releases: the press and, at the next poll, its
  // release.
  const std::string session = read_file(dir_ / "session.keys");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(session, m, std::regex("a-down@p([0-9]+)\\n(a-up@p([0-9]+)\\n)?"))) << session;
}

struct SignalCase {
  int signal;
  int exit_code;    // as the shell reports it
  bool shell_note;  // killed by the signal: the shell says so
  const char* what;
};

class TerminalSignal : public TerminalShow, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(TerminalSignal, StopsTheShowAndTheTerminalComesBack) {
  start(80, 25);
  ASSERT_NO_FATAL_FAILURE(expect_picture_drawn(80, 25));
  const int pid = show_pid(tmux_.pane_pid());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam().signal), 0);
  EXPECT_EQ(wait_exit(10s), GetParam().exit_code) << GetParam().what;
  expect_terminal_restored(GetParam().shell_note);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
                         ::testing::Values(SignalCase{SIGTERM, 143, false, "SIGTERM: a clean stop"},
                                           SignalCase{SIGINT, 130, false, "SIGINT from elsewhere than the keyboard"},
                                           // A crash (an abort, an uncaught exception) or a hang-up
                                           // still puts the terminal back before the process dies.
                                           SignalCase{SIGABRT, 128 + SIGABRT, true, "SIGABRT"},
                                           SignalCase{SIGHUP, 128 + SIGHUP, true, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<SignalCase>& p) { return "Signal" + std::to_string(p.param.signal); });

TEST_F(TerminalShow, APictureFollowsTheTerminalsSize) {
  start(80, 25);
  ASSERT_NO_FATAL_FAILURE(expect_picture_drawn(80, 25));
  tmux_.tmux("resize-window -x 120 -y 40");
  ASSERT_NO_FATAL_FAILURE(expect_picture_drawn(120, 40));
  tmux_.keys("Escape");
  EXPECT_EQ(wait_exit(30s), 0);
  EXPECT_EQ(tmux_.format("#{alternate_on} #{cursor_flag}"), "0 1");
}

// The viewer's keys in a real terminal: the title names them and tells the
// state, F5 holds the picture, F6 moves it on, and the session of real keys,
// saved, replays headless to the same trace.
TEST_F(TerminalShow, PauseStepAndASavedSessionOfRealKeys) {
  start(100, 30, "--start globe --stop drift --save-keys " + shell_quote((dir_ / "session.keys").string()));
  auto title_has = [&](const std::string& part) {
    return wait_until([&] { return tmux_.format("#{pane_title}").find(part) != std::string::npos; }, 15s);
  };
  ASSERT_TRUE(title_has("F5 pause")) << tmux_.format("#{pane_title}");
  ASSERT_TRUE(wait_until([&] { return !coloured_lines(tmux_.capture(true)).empty(); }, 15s));
  tmux_.keys("F5");
  ASSERT_TRUE(title_has("paused")) << tmux_.format("#{pane_title}");
  std::this_thread::sleep_for(300ms);  // what was on its way is drawn
  const std::string held = tmux_.capture(true);
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(tmux_.capture(true), held) << "the picture stays while paused";
  tmux_.keys("F6");
  EXPECT_TRUE(wait_until([&] { return tmux_.capture(true) != held; }, 5s)) << "a step moves the picture on";
  std::this_thread::sleep_for(300ms);
  const std::string stepped = tmux_.capture(true);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(tmux_.capture(true), stepped) << "and it is paused again";
  tmux_.keys("F8");
  EXPECT_TRUE(title_has("2x speed"));
  tmux_.keys("F5");
  ASSERT_TRUE(wait_until([&] { return tmux_.format("#{pane_title}").find("paused") == std::string::npos; }, 5s));
  tmux_.keys("a");
  std::this_thread::sleep_for(300ms);
  tmux_.keys("b");
  std::this_thread::sleep_for(300ms);
  tmux_.keys("Escape");
  ASSERT_EQ(wait_exit(30s), 0);
  expect_terminal_restored();

  const std::string session = read_file(dir_ / "session.keys");
  EXPECT_NE(session.find("a-down@p"), std::string::npos) << session;
  EXPECT_NE(session.find("esc-down@p"), std::string::npos) << session;
  EXPECT_EQ(session.find("f5"), std::string::npos) << "the viewer's keys are not the show's: " << session;
  ASSERT_NE(trace().find("\nescape "), std::string::npos) << "Esc ended the show";
  EXPECT_EQ(headless_replay({"--start", "globe", "--stop", "drift"}), trace());
}

// Seeking in the terminal: Page Down twice in Bolts goes to the Globe,
// Left back into Terrain, Home to the start; paused, a seek keeps the
// pause; the seek keys never reach the show and the saved session replays
// to the same trace.
TEST_F(TerminalShow, SeekKeysMoveThroughTheShowAndTheSessionReplays) {
  start(100, 30, "--save-keys " + shell_quote((dir_ / "session.keys").string()));
  ASSERT_TRUE(status_has("Bolts \u00b7 0:0")) << status_line();
  tmux_.keys("NPage");
  ASSERT_TRUE(status_has("Terrain \u00b7 0:02")) << status_line();
  tmux_.keys("NPage");
  ASSERT_TRUE(status_has("Globe \u00b7 0:18")) << status_line();
  tmux_.keys("Left");
  ASSERT_TRUE(status_has("Terrain \u00b7 0:13")) << status_line();
  tmux_.keys("F5");
  ASSERT_TRUE(status_has("paused")) << status_line();
  tmux_.keys("Home");
  ASSERT_TRUE(status_has("Bolts \u00b7 0:00")) << status_line();
  std::this_thread::sleep_for(300ms);
  const std::string held = tmux_.capture(true);
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(tmux_.capture(true), held) << "still paused after the seek";
  EXPECT_NE(status_line().find("paused"), std::string::npos) << status_line();
  tmux_.keys("F5");
  tmux_.keys("a");
  std::this_thread::sleep_for(300ms);
  tmux_.keys("Escape");
  ASSERT_EQ(wait_exit(30s), 0);
  expect_terminal_restored();

  const std::string session = read_file(dir_ / "session.keys");
  for (const char* k : {"pgdn", "pgup", "left", "home", "f5"}) EXPECT_EQ(session.find(k), std::string::npos) << session;
  EXPECT_NE(session.find("a-down@p"), std::string::npos) << session;
  const std::string t = trace();
  ASSERT_NE(t.find("\nescape bolts "), std::string::npos) << t.substr(t.size() > 300 ? t.size() - 300 : 0);
  EXPECT_EQ(headless_replay(), t);
}

// The status line names the scene and the time; F9 and F12 are the
// viewer's (the next look, a screenshot) and never reach the show; an Esc
// in Terrain's palette morph, which polls nothing, is held for the poll
// after it and the status line says so meanwhile.
TEST_F(TerminalShow, ViewerKeysStayTheViewersAndAnEscInTheMorphLandsAtTheNextPoll) {
  start(100, 30, "--save-keys " + shell_quote((dir_ / "session.keys").string()));
  ASSERT_TRUE(status_has("Bolts \u00b7 0:0")) << status_line();
  EXPECT_NE(status_line().find(" / 0:"), std::string::npos) << "the show's length: " << status_line();
  EXPECT_NE(status_line().find("sharp look"), std::string::npos) << status_line();
  tmux_.keys("F9");
  EXPECT_TRUE(status_has("smooth look")) << status_line();
  tmux_.keys("F12");
  ASSERT_TRUE(status_has("screenshot afterglow-")) << status_line();
  tmux_.keys("F11");
  tmux_.keys("a");
  ASSERT_TRUE(status_has("Terrain \u00b7 0:04", 20s)) << status_line();
  tmux_.keys("Escape");
  EXPECT_TRUE(status_has("ending at the next chance", 5s)) << status_line();
  ASSERT_EQ(wait_exit(30s), 0);
  expect_terminal_restored();

  int shots = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path))
    if (e.path().filename().string().rfind("afterglow-", 0) == 0 && e.path().extension() == ".png") ++shots;
  EXPECT_EQ(shots, 2) << "F12 saved the picture and its raw frame";
  ASSERT_NE(trace().find("\nescape terrain 1 "), std::string::npos) << "ended at the first poll after the morph";
  const std::string session = read_file(dir_ / "session.keys");
  std::smatch m;
  EXPECT_TRUE(std::regex_match(session, m, std::regex("a-down@p[0-9]+\na-up@p[0-9]+\nesc-down@p101\n"))) << session;
  EXPECT_EQ(headless_replay(), trace());
}

// Grown from 60 x 20 to 100 x 35 while NoiseReveal plays, the terminal
// shows the whole picture at the new size to the end; the status line says
// at once that the show waits for its key.
TEST_F(TerminalShow, AfterAResizeEveryRowOfTheFinalPictureIsDrawn) {
  start(60, 20, "--start spiral");
  ASSERT_TRUE(status_has("NoiseReveal")) << status_line();
  tmux_.tmux("resize-window -x 100 -y 35");
  ASSERT_TRUE(status_has("press any key", 30s)) << status_line();
  // Every cell of the box holds a colour of the picture (trailing spaces
  // kept: a black cell is a space on a black background).
  const std::string screen = tmux_.tmux("capture-pane -p -e -N");
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < screen.size();) {
    std::size_t nl = screen.find('\n', at);
    if (nl == std::string::npos) nl = screen.size();
    rows.push_back(screen.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_GE(rows.size(), 34u);
  const int width = static_cast<int>(std::lround(34 * 2 * 4 / 3.0));
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (int r = 0; r < 34; ++r) {
    // Columns that show a true colour as background or foreground.
    const std::string& line = rows[static_cast<std::size_t>(r)];
    int coloured = 0, col = 0;
    bool fg = false, bg = false;
    for (std::size_t i = 0; i < line.size();) {
      std::smatch m;
      const std::string rest = line.substr(i);
      if (line[i] == '\x1b' && std::regex_search(rest, m, sgr, std::regex_constants::match_continuous)) {
        const std::string p = m[1];
        if (p.empty() || p == "0") fg = bg = false;
        if (p.find("38;2;") != std::string::npos) fg = true;
        if (p.find("48;2;") != std::string::npos) bg = true;
        if (p == "39") fg = false;
        if (p == "49") bg = false;
        i += static_cast<std::size_t>(m.length(0));
        continue;
      }
      const bool space = line[i] == ' ';
      if (space ? bg : (fg || bg)) ++coloured;
      ++col;
      i += (static_cast<unsigned char>(line[i]) & 0x80) ? 3 : 1;  // the blocks are three bytes
    }
    EXPECT_EQ(coloured, width) << "row " << r + 1 << " of " << col << " columns";
  }
  tmux_.keys("space");
  EXPECT_EQ(wait_exit(30s), 0);
  // tmux keeps rows of the grown alternate screen on the main one: only
  // the mode is ours to put back.
  EXPECT_EQ(tmux_.format("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST(TerminalShowElsewhere, NotATerminalIsOneLineAndExitCode1) {
  auto r = testing::run_afterglow({"--terminal"});
  EXPECT_TRUE(testing::failed_with_one_line(r, 1, {"terminal"}));
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace ag
