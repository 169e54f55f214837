/*
 * Measures how much memory the process may still take and fits a recording's number of workers to
 * it. The room comes from /proc, the cgroup files and the resource limits, as bytes in doubles
 * where infinity means no limit, so that minimums and comparisons need no special case. The
 * fitting takes that room and the caller's estimate of the need, tries worker counts from the
 * wanted one down, and words the error or the note. Nothing is reserved: the figures are a
 * snapshot.
 */
#include "record/memory.h"

#include "picture/message.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ag {

namespace {

// A "Name:   123 kB" line of /proc/meminfo or /proc/self/status, in bytes;
// negative when absent.
double proc_field(const char* file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The colon is part of the comparison, so a field whose name merely begins with this one does
    // not match.
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    double kb = -1;
    fields >> kb;
    return kb < 0 ? -1 : kb * 1024.0;
  }
  return -1;
}

// A file that is missing or empty, the word "max" (how cgroup v2 writes no limit) and anything not
// wholly a number all count as unbounded.
double read_number(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word == "max") return kUnbounded;
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  return end && *end == '\0' ? v : kUnbounded;
}

// The room under the memory limits of this process's cgroup (v2) and the
// groups above it.
double cgroup_room() {
  std::ifstream in("/proc/self/cgroup");
  std::string line, path;
  // The v2 entry begins with "0::", so "0::/a/b" gives the path "/a/b". Without such an entry no
  // cgroup limit is applied.
  while (std::getline(in, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty()) return kUnbounded;
  double room = kUnbounded;
  // Goes from the group up to the root, as a limit on a parent binds its children too: "/a/b",
  // then "/a", then "/". The smallest room found wins.
  for (;;) {
    const std::string dir = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    const double max = read_number(dir + "/memory.max");
    const double current = read_number(dir + "/memory.current");
    // Use can stand above a limit, so the difference is held at zero. A level where either number
    // is unknown is passed over.
    if (max != kUnbounded && current != kUnbounded) room = std::min(room, std::max(0.0, max - current));
    if (path == "/" || path.empty()) break;
    const auto slash = path.find_last_of('/');
    // A slash at position 0 means the parent is the root; cutting there would leave an empty path.
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return room;
}

// A soft limit less what the process uses of it, or kUnbounded.
double limit_room(int resource, const char* status_field) {
  rlimit r{};
  if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kUnbounded;
  const double used = proc_field("/proc/self/status", status_field);
  // A missing status field comes back as -1 and counts as nothing used; use beyond the limit
  // leaves no room, not a negative one.
  return std::max(0.0, static_cast<double>(r.rlim_cur) - std::max(0.0, used));
}

// What bounds a count of workers: the need and the room of the first
// limit it exceeds (or of memory, when it fits).
struct Bound {
  double need, room;
  const char* of;       // what is needed
  const char* room_is;  // where the room is
};

// For a count that does not fit, the last case is right without a test of its own: if neither
// address space nor data is exceeded, resident memory must be.
Bound bound_of(const MemoryNeed& need, const MemoryRoom& room, unsigned workers) {
  if (need.address(workers) > room.address)
    return {need.address(workers), room.address, "memory (address space)", "left under the address-space limit"};
  if (need.data(workers) > room.data) return {need.data(workers), room.data, "memory", "left under the data limit"};
  return {need.resident(workers), room.resident, "memory", "available"};
}

constexpr double kNoteAbove = 1e9;  // a recording that takes more is told

}  // namespace

// A figure that cannot be read leaves its part unbounded, so missing information never refuses a
// recording.
MemoryRoom memory_room() {
  MemoryRoom room;
  const double available = proc_field("/proc/meminfo", "MemAvailable");
  if (available >= 0) room.resident = available;
  room.resident = std::min(room.resident, cgroup_room());
  room.address = limit_room(RLIMIT_AS, "VmSize");
  room.data = limit_room(RLIMIT_DATA, "VmData");
  return room;
}

double default_thread_stack() {
  pthread_attr_t attr;
  std::size_t size = 0;
  if (::pthread_getattr_default_np(&attr) == 0) {
    ::pthread_attr_getstacksize(&attr, &size);
    ::pthread_attr_destroy(&attr);
  }
  // Falls back to 8 MiB when the attributes cannot be read or give no size.
  return size > 0 ? static_cast<double>(size) : 8.0 * 1024 * 1024;
}

// With 100 MB fixed, 300 MB per worker and 800 MB of resident room, four workers need 1300 MB,
// three 1000 and two 700, so the answer is 2 if the other limits allow it.
unsigned workers_that_fit(const MemoryNeed& need, const MemoryRoom& room, unsigned wanted) {
  for (unsigned w = wanted; w > 0; --w)
    if (need.resident(w) <= room.resident && need.address(w) <= room.address && need.data(w) <= room.data) return w;
  return 0;
}

bool fit_workers(const std::string& path, const std::string& size, const char* what, const MemoryNeed& need,
                 const MemoryRoom& room, unsigned wanted, unsigned& workers, std::string& error, std::FILE* notes) {
  // A request for no workers counts as one, so a result of 0 can only mean that not even one fits.
  wanted = std::max(1u, wanted);
  workers = workers_that_fit(need, room, wanted);
  if (workers == 0) {
    const Bound b = bound_of(need, room, 1);
    error = "cannot record to " + in_quotes(path) + ": at " + size + " it needs about " + format_bytes(b.need) + " of " + b.of +
            " and only " + format_bytes(b.room) + " is " + b.room_is + "; give a smaller --size";
    return false;
  }
  if (workers < wanted) {
    // Asks about the wanted count, not the chosen one: the note tells which limit the original
    // plan would break.
    const Bound b = bound_of(need, room, wanted);
    // The notes go straight to standard error: the path is quoted as the
    // program's messages quote it.
    std::fprintf(notes, "afterglow: recording %s at %s with %u %s at once would take about %s of %s, more than the %s %s: using %u\n",
                 in_quotes(path).c_str(), size.c_str(), wanted, what, format_bytes(b.need).c_str(), b.of,
                 format_bytes(b.room).c_str(), b.room_is, workers);
  } else if (need.resident(workers) > kNoteAbove) {
    std::fprintf(notes, "afterglow: recording %s at %s may take up to about %s of memory\n", in_quotes(path).c_str(),
                 size.c_str(), format_bytes(need.resident(workers)).c_str());
  }
  return true;
}

std::string out_of_memory(const std::string& path) { return "cannot record to " + in_quotes(path) + ": out of memory"; }

// The video names the recording when there is one; the frames are named only when its path is
// empty.
std::string out_of_memory(const std::string& video, const std::string& frames) {
  if (!video.empty()) return out_of_memory(video);
  return "cannot write frames to " + in_quotes(frames) + ": out of memory";
}

// Decimal units, never less than 1 MB: 8 MiB prints as "8 MB" and 200000 bytes as "1 MB".
std::string format_bytes(double bytes) {
  char buf[32];
  if (bytes >= 1e9)
    std::snprintf(buf, sizeof buf, "%.1f GB", bytes / 1e9);
  else
    std::snprintf(buf, sizeof buf, "%.0f MB", std::max(1.0, bytes / 1e6));
  return buf;
}

}  // namespace ag
