/*
 * Draws one status line over itself on a terminal and formats its figures. A draw in update()
 * measures the terminal, records a sample of time and refreshes, derives a recent pace and has
 * line() lay out the text, which uses nothing but its arguments. The drawn_ flag ties the methods
 * together: it tells update() whether to hold back a redraw and clear() whether there is anything
 * to erase.
 */
#include "record/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "display/display.h"

namespace ag {

double refresh_seconds(u64 refreshes) {
  return static_cast<double>(refreshes) * static_cast<double>(Display::kCyclesPerRefresh) /
         static_cast<double>(Display::kDotClock);
}

std::string size_text(u64 bytes) {
  char buf[32];
  const double b = static_cast<double>(bytes);
  // The raw count picks the unit; megabytes lose a decimal from 10 MB up, so 9990000 gives "9.99
  // MB" and 12340000 gives "12.3 MB".
  if (bytes < 1000)
    std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
  else if (bytes < 1000 * 1000)
    std::snprintf(buf, sizeof buf, "%.0f kB", b / 1e3);
  else if (bytes < 1000ull * 1000 * 1000)
    std::snprintf(buf, sizeof buf, b < 1e7 ? "%.2f MB" : "%.1f MB", b / 1e6);
  else
    std::snprintf(buf, sizeof buf, "%.2f GB", b / 1e9);
  return buf;
}

std::string Progress::line(std::string_view scene, u64 done, u64 total, double elapsed, int columns, u64 bytes,
                           double recent_rate) {
  char figures[128];
  const double speed = elapsed > 0 ? refresh_seconds(done) / elapsed : 0.0;
  std::string eta = "--:--";
  // The first second is mostly the encoders starting: no guess from it.
  if (total > 0 && done > 0 && done <= total && elapsed >= 1.0) {
    const double rate = recent_rate > 0 ? recent_rate : static_cast<double>(done) / elapsed;
    // Rounded to the nearest second: 350 refreshes left at 70 a second give 5, shown as "0:05".
    // Minutes are not split into hours.
    const long left = static_cast<long>(static_cast<double>(total - done) / rate + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", left / 60, left % 60);
    eta = buf;
  }
  const int percent = total > 0 ? static_cast<int>(std::min<u64>(done, total) * 100 / total) : 0;
  const std::string size = bytes > 0 ? "  " + size_text(bytes) : std::string();
  char rate[32] = "      starting";
  if (done > 0) std::snprintf(rate, sizeof rate, "%5.1fx real time", speed);
  if (total > 0)
    std::snprintf(figures, sizeof figures, " %3d%%%s  %s  ETA %s", percent, size.c_str(), rate, eta.c_str());
  else
    std::snprintf(figures, sizeof figures, "%s  %s", size.c_str(), rate);

  char head[32];
  std::snprintf(head, sizeof head, "%-12.12s", std::string(scene).c_str());
  std::string out = head;
  // The bar gets what the name, the figures, two brackets and one free column leave: 80 columns
  // with 42 characters of figures give 80 - 1 - 12 - 2 - 42 = 23 cells.
  const int bar = std::clamp(columns - 1 - static_cast<int>(out.size()) - 2 - static_cast<int>(std::string_view(figures).size()), 0, 40);
  if (bar >= 5 && total > 0) {
    const int filled = static_cast<int>(static_cast<u64>(bar) * std::min<u64>(done, total) / total);
    out += "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(bar - filled), '.') + "]";
  }
  out += figures;
  // The last column stays empty so the terminal does not wrap; a carriage return could not go back
  // over a wrapped row.
  if (columns > 1 && static_cast<int>(out.size()) > columns - 1) out.resize(static_cast<std::size_t>(columns - 1));
  return out;
}

void Progress::update(u64 done, std::string_view scene, u64 bytes) {
  if (!live_) return;
  const auto now = Clock::now();
  // After clear() drawn_ is false, so the bar comes back at once.
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  int columns = 80;
  struct winsize ws {};
  if (::ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) columns = ws.ws_col;
  // The pace of the last three seconds, once there are two of them.
  const double elapsed = elapsed_seconds();
  samples_.emplace_back(elapsed, done);
  while (samples_.size() > 2 && elapsed - samples_[1].first >= 3.0) samples_.pop_front();
  // Zero makes line() fall back on the average since the start; done > d0 also keeps the unsigned
  // subtraction from wrapping.
  double recent = 0;
  if (const auto& [t0, d0] = samples_.front(); elapsed - t0 >= 2.0 && done > d0)
    recent = static_cast<double>(done - d0) / (elapsed - t0);
  // The escape sequence erases what a longer earlier line left behind.
  std::fprintf(out_, "\r%s\x1b[K", line(scene, done, total_, elapsed, columns, bytes, recent).c_str());
  std::fflush(out_);
  drawn_ = true;
}

void Progress::clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

void Progress::close(const std::string& text) {
  clear();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

}  // namespace ag
