// Clean shutdown: SIGINT or SIGTERM sent to a running afterglow, in each way
// it plays (headless, recording, window, terminal), ends it with 130 or 143,
// writes the trace of what was played (whole lines, the start of the whole
// show's), leaves no video and no temporary file, closes the window and
// gives the terminal back as it was.
// Modes whose tools are missing (Xvfb and xdotool, tmux) are skipped.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/signals.h"
#include "support/process_support.h"

namespace ag {
namespace {

using namespace std::chrono_literals;
using testing::capture;
using testing::Child;
using testing::entries;
using testing::listing;
using testing::on_path;
using testing::read_file;
using testing::shell_quote;
using testing::TempDir;
using testing::wait_until;

enum class Mode { Headless, Record, Window, Terminal };

struct Case {
  Mode mode;
  int sig;
};

std::string name_of(const ::testing::TestParamInfo<Case>& info) {
  static const char* const modes[] = {"Headless", "Record", "Window", "Terminal"};
  const char* sig = info.param.sig == SIGINT    ? "Sigint"
                    : info.param.sig == SIGTERM ? "Sigterm"
                    : info.param.sig == SIGHUP  ? "Sighup"
                    : info.param.sig == SIGPIPE ? "Sigpipe"
                                                : "Sigusr1";
  return std::string(modes[static_cast<int>(info.param.mode)]) + sig;
}

class SignalShutdown : public ::testing::TestWithParam<Case> {
 protected:
  // Where the program writes (must stay empty), and where the test keeps
  // the program's own stdout/stderr and helper files.
  TempDir out_;
  TempDir logs_;
  std::string trace() const { return (out_ / "t.txt").string(); }
  int expected() const { return 128 + GetParam().sig; }

  // The trace is there, the start of the whole show's, and nothing else is.
  void only_the_trace_is_left() {
    const std::string golden = read_file(std::string(AFTERGLOW_SOURCE_DIR) + "/tests/golden/show.trace");
    const std::string t = read_file(trace());
    EXPECT_TRUE(t.empty() || t.back() == '\n') << "the trace ends in a partial line";
    EXPECT_EQ(t, golden.substr(0, t.size())) << "the trace is not the start of the show's";
    EXPECT_EQ(entries(out_.path), 1u) << listing(out_.path);
  }

  void headless() {
    // The whole show takes a fraction of a second, so the signal goes out
    // as soon as the trace's temporary file appears (the handlers are in
    // place by then). Should the show still win the race, that run must
    // have left a complete trace; then try again.
    for (int attempt = 0; attempt < 30; ++attempt) {
      Child app;
      ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--headless", "--trace", trace()}, {}, logs_.path));
      ASSERT_TRUE(wait_until([&] { return entries(out_.path) > 0 || !app.running(); }, 20s, 20us));
      app.signal(GetParam().sig);
      auto code = app.wait(30s);
      ASSERT_TRUE(code) << "still running after the signal";
      if (*code == 0) {
        const std::string t = read_file(trace());
        ASSERT_NE(t.rfind("\nend polls="), std::string::npos) << "a run that ended normally left a partial trace";
        std::filesystem::remove(trace());
        continue;
      }
      EXPECT_EQ(*code, expected()) << app.err();
      EXPECT_FALSE(app.killed_by_signal()) << "the signal was not handled";
      only_the_trace_is_left();
      return;
    }
    FAIL() << "the show ended before the signal in every attempt";
  }

  void record() {
    Child app;
    // A recording cut short keeps the file that was there.
    const std::string video = (out_ / "show.mkv").string();
    std::ofstream(video) << "an earlier recording";
    ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--record", video, "--trace", trace()}, {}, logs_.path));
    // Both temporary files exist once the recording is under way.
    ASSERT_TRUE(wait_until([&] { return entries(out_.path) >= 3 || !app.running(); }, 20s));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(app.running()) << "the recording ended before the signal: " << app.err();
    app.signal(GetParam().sig);
    auto code = app.wait(30s);
    ASSERT_TRUE(code) << "still recording after the signal";
    EXPECT_EQ(*code, expected()) << app.err();
    EXPECT_EQ(read_file(video), "an earlier recording");
    std::filesystem::remove(video);
    only_the_trace_is_left();
  }

  void window() {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    testing::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start(logs_.path)) << "Xvfb did not start";
    const std::string search = "env DISPLAY=" + xvfb.display() + " xdotool search --name '^afterglow( - .*)?$'";
    Child app;
    ASSERT_TRUE(app.start({AFTERGLOW_BINARY, "--trace", trace()},
                          {"DISPLAY=" + xvfb.display(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, logs_.path));
    ASSERT_TRUE(wait_until([&] { return !capture(search).empty() || !app.running(); }, 20s, 100ms)) << app.err();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(app.running()) << app.err();
    app.signal(GetParam().sig);
    auto code = app.wait(10s);
    ASSERT_TRUE(code) << "still running after the signal";
    EXPECT_EQ(*code, expected()) << app.err();
    EXPECT_EQ(capture(search), "") << "the window is still there";
    only_the_trace_is_left();
  }

  void terminal() {
    if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed";
    const std::string socket = "afterglow-shutdown-" + std::to_string(::getpid());
    const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
    struct Server {
      std::string kill;
      ~Server() { std::system((kill + " >/dev/null 2>&1").c_str()); }
    } server{tmux + "kill-server"};
    const std::string logs = logs_.path.string();
    // The terminal settings before and after the program, its exit code,
    // then a pause so that the pane's modes can be read after it ended.
    const std::string script = "stty -g >" + shell_quote(logs + "/before") + "; " + shell_quote(AFTERGLOW_BINARY) +
                               " --terminal=symbols --trace " + shell_quote(trace()) + "; echo $? >" +
                               shell_quote(logs + "/rc") + "; stty -g >" + shell_quote(logs + "/after") +
                               "; sleep 30";
    int rc = -1;
    capture(tmux + "new-session -d -x 100 -y 40 -s show " + shell_quote(script), &rc);
    ASSERT_EQ(rc, 0) << "tmux did not start";
    ASSERT_TRUE(wait_until([&] { return entries(out_.path) > 0; }, 20s)) << "the show did not start";
    std::this_thread::sleep_for(1s);
    const std::string shell = capture(tmux + "display -p -t show '#{pane_pid}'");
    ASSERT_FALSE(shell.empty());
    const std::string child = capture("pgrep -P " + std::to_string(std::stol(shell)));
    ASSERT_FALSE(child.empty()) << "the show is not running";
    ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(child)), GetParam().sig), 0);
    ASSERT_TRUE(wait_until([&] { return !read_file(logs_ / "after").empty(); }, 20s)) << "still running";
    EXPECT_EQ(std::stoi(read_file(logs_ / "rc")), expected());
    EXPECT_EQ(read_file(logs_ / "after"), read_file(logs_ / "before")) << "terminal settings not restored";
    EXPECT_EQ(capture(tmux + "display -p -t show '#{alternate_on} #{cursor_flag}'"), "0 1\n")
        << "alternate screen still on or cursor hidden";
    only_the_trace_is_left();
  }
};

TEST_P(SignalShutdown, EndsWithTheSignalsCodeWritesTheTraceAndLeavesNothingElse) {
  switch (GetParam().mode) {
    case Mode::Headless:
      headless();
      break;
    case Mode::Record:
      record();
      break;
    case Mode::Window:
      window();
      break;
    case Mode::Terminal:
      terminal();
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SignalShutdown,
                         ::testing::Values(Case{Mode::Headless, SIGINT}, Case{Mode::Headless, SIGTERM},
                                           Case{Mode::Headless, SIGHUP}, Case{Mode::Record, SIGINT},
                                           Case{Mode::Record, SIGTERM}, Case{Mode::Record, SIGHUP},
                                           Case{Mode::Record, SIGPIPE}, Case{Mode::Record, SIGUSR1},
                                           Case{Mode::Window, SIGINT}, Case{Mode::Window, SIGTERM},
                                           Case{Mode::Terminal, SIGINT}, Case{Mode::Terminal, SIGTERM},
                                           Case{Mode::Terminal, SIGHUP}),
                         name_of);

// The terminal goes away under the show (its window closed, the SSH
// session dropped): the trace and the saved keys are written all the same,
// and no temporary file is left.
TEST(TerminalLost, TheTraceAndTheSavedKeysAreWritten) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempDir out;
  const std::string socket = "afterglow-lost-" + std::to_string(::getpid());
  const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
  const std::string trace = (out / "t.txt").string();
  const std::string command = shell_quote(AFTERGLOW_BINARY) + " --terminal=symbols --trace " + shell_quote(trace) +
                              " --save-keys " + shell_quote((out / "k.txt").string());
  int rc = -1;
  capture(tmux + "new-session -d -x 100 -y 40 -s show " + shell_quote(command), &rc);
  ASSERT_EQ(rc, 0) << "tmux did not start";
  ASSERT_TRUE(wait_until([&] { return entries(out.path) >= 2; }, 20s)) << "the show did not start";
  std::this_thread::sleep_for(1s);
  const std::string pid = capture(tmux + "display -p -t show '#{pane_pid}'");
  ASSERT_FALSE(pid.empty());
  capture(tmux + "kill-server");
  ASSERT_TRUE(wait_until([&] { return ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0; }, 20s)) << "still running";
  const std::string golden = read_file(std::string(AFTERGLOW_SOURCE_DIR) + "/tests/golden/show.trace");
  const std::string t = read_file(trace);
  EXPECT_FALSE(t.empty());
  EXPECT_EQ(t, golden.substr(0, t.size()));
  EXPECT_TRUE(std::filesystem::exists(out / "k.txt"));
  EXPECT_EQ(entries(out.path), 2u) << listing(out.path);
}

// The same path without any race: a signal that arrives before the first
// frame (it is caught and waits for the show's first callback) stops a
// headless run with its code and an empty trace.
class SignalBeforeTheShow : public ::testing::TestWithParam<int> {};

TEST_P(SignalBeforeTheShow, StopsAtTheFirstCallbackWithAnEmptyTrace) {
  TempDir dir;
  const std::string path = (dir / "t.txt").string();
  const int sig = GetParam();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    install_signal_handlers();
    std::raise(sig);
    std::vector<std::string> args = {"afterglow", "--headless", "--trace", path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::_exit(run_app(static_cast<int>(args.size()), argv.data()));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
  EXPECT_EQ(entries(dir.path), 1u) << listing(dir.path);
  EXPECT_EQ(read_file(path), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalBeforeTheShow, ::testing::Values(SIGINT, SIGTERM));

}  // namespace
}  // namespace ag
