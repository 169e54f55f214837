#pragma once
// The recorder's progress bar: one line on a terminal, redrawn in place at
// most ten times a second, with the scene, the share of the show's refreshes
// done, the size of the file so far, the speed as a multiple of real time
// and the time still to go. Where standard error is not a terminal (a log,
// a pipe) there is no bar, only the closing line.
#include <chrono>
#include <cstdio>
#include <deque>
#include <utility>
#include <string>
#include <string_view>

#include "display/types.h"

namespace ag {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // `live`: draw the bar (a terminal); otherwise only close() prints.
  explicit Progress(std::FILE* out, bool live = true) : out_(out), live_(live), start_(Clock::now()) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { clear(); }

  // The show's length in refreshes, once known (0: unknown).
  void set_total(u64 refreshes) { total_ = refreshes; }
  // `done` refreshes are recorded; `scene` is playing; `bytes` of output
  // are written (0: no file to tell of).
  void update(u64 done, std::string_view scene, u64 bytes = 0);
  // Removes the bar, so that the next line starts clean.
  void clear();
  // Replaces the bar by a closing line.
  void close(const std::string& line);

  bool live() const { return live_; }
  double elapsed_seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  // The bar's text for these figures, fitted to `columns`. `recent_rate`:
  // refreshes a second over the last few seconds (0: not known yet), from
  // which the time to go is guessed; the encoders are slower to start than
  // they go on.
  static std::string line(std::string_view scene, u64 done, u64 total, double elapsed_seconds, int columns,
                          u64 bytes = 0, double recent_rate = 0);

 private:
  std::FILE* out_;
  bool live_;
  Clock::time_point start_;
  Clock::time_point last_draw_{};
  u64 total_ = 0;
  bool drawn_ = false;
  // (seconds since the start, refreshes done) of the last few seconds.
  std::deque<std::pair<double, u64>> samples_;
};

// A size for people: "812 kB", "12.3 MB", "1.25 GB" (powers of 1000).
std::string size_text(u64 bytes);

// Virtual seconds of `refreshes` refreshes.
double refresh_seconds(u64 refreshes);

}  // namespace ag
