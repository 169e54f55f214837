#pragma once
// Child processes for the tests that run the built program (or a helper
// tool): output in files, waits with a bound, signals, a private X server.
// A child still running when its owner goes away is killed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"

namespace ag::testing {

using Clock = std::chrono::steady_clock;

inline bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Entries of a directory (0 when it does not exist).
inline std::size_t entries(const std::filesystem::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

inline std::string listing(const std::filesystem::path& dir) {
  std::string s;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    s += it->path().filename().string() + " ";
  return s;
}

// Polls `done` every `step` until it holds or `timeout` passes.
template <typename Pred>
bool wait_until(Pred done, std::chrono::milliseconds timeout, std::chrono::microseconds step = std::chrono::milliseconds(20)) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0 && !exit_code_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // argv[0] is the program; `env` holds NAME=VALUE (NAME= removes NAME).
  // Standard output and error go to `log_dir`/<name>.out and .err; `keep_fd`
  // stays open in the child.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& log_dir, int keep_fd = -1) {
    const std::filesystem::path dir = work_dir;
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    out_ = (log_dir / (name + ".out")).string();
    err_ = (log_dir / (name + ".err")).string();
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      for (const auto& e : env) {
        const auto eq = e.find('=');
        const std::string var = e.substr(0, eq), value = e.substr(eq + 1);
        if (value.empty())
          ::unsetenv(var.c_str());
        else
          ::setenv(var.c_str(), value.c_str(), 1);
      }
      // Default dispositions and an empty mask, whatever the test runner set.
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) ::close(fd);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    return true;
  }

  // The exit code (128 + signal for a death by signal), or nothing on timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    if (exit_code_) return exit_code_;
    const auto end = Clock::now() + timeout;
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        killed_by_signal_ = WIFSIGNALED(status);
        return exit_code_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
    return std::nullopt;
  }

  bool running() { return !wait(std::chrono::milliseconds(0)).has_value(); }
  void signal(int sig) const { ::kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  bool killed_by_signal() const { return killed_by_signal_; }
  std::string err() const { return read_file(err_); }
  std::string out() const { return read_file(out_); }

  // When set, the child starts in this directory.
  std::filesystem::path work_dir;

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  bool killed_by_signal_ = false;
  std::string out_, err_;
};

// A private X server on a display number it picks itself (-displayfd).
class Xvfb {
 public:
  bool start(const std::filesystem::path& log_dir, const std::string& screen = "1024x768x24") {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const bool ok = server_.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                   "-nolisten", "tcp", "-noreset"},
                                  {}, log_dir, fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (ok && Clock::now() < end && number.find('\n') == std::string::npos) {
      if (::poll(&p, 1, 200) > 0) {
        char buf[16];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
      }
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  const std::string& display() const { return display_; }
  // The server goes away, as when the X session ends under a program.
  void stop() {
    server_.signal(SIGKILL);
    server_.wait(std::chrono::seconds(5));
  }

 private:
  Child server_;
  std::string display_;
};

// Runs a shell command with a time bound; returns its standard output.
inline std::string capture(const std::string& command, int* exit_code = nullptr) {
  TempDir tmp;
  const std::string out = (tmp / "out").string();
  const int status = std::system(("timeout 20 " + command + " >" + shell_quote(out) + " 2>/dev/null").c_str());
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return read_file(out);
}

}  // namespace ag::testing
