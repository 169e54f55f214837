#pragma once
// How much memory a recording may take, and what it will take.
//
// A recording grows with the picture and with the workers coding it at
// once (video encoders, GIF threads): at 7680 x 4320 two H.264 encoders
// take gigabytes. Rather than run into the wall part-way through (and die
// of std::bad_alloc with a half-written file), the recorder estimates its
// needs before it starts and compares them with the room the process has:
// the memory the system has available (a cgroup's limit too), and the
// address-space and data limits when set (RLIMIT_AS counts every thread's
// stack and malloc arena in full, used or not). Fewer workers where the
// planned ones do not fit, a refusal where even one does not.
#include <cstdio>
#include <limits>
#include <string>

namespace ag {

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Bytes the process may still take; kUnbounded where nothing bounds it.
struct MemoryRoom {
  double resident = kUnbounded;  // MemAvailable, or a cgroup's limit less its use
  double address = kUnbounded;   // RLIMIT_AS less the address space in use
  double data = kUnbounded;      // RLIMIT_DATA less the data in use
};
// This process's room now.
MemoryRoom memory_room();

// What a recording will take beyond what the process holds when it starts:
// a fixed part and a part for each worker, each worker with its threads.
struct MemoryNeed {
  double fixed = 0;       // resident bytes
  double per_worker = 0;  // resident bytes
  unsigned threads_per_worker = 1;
  // Address space each thread reserves whether it uses it or not: its
  // stack, and the worker thread's own malloc arena.
  double stack = 8.0 * 1024 * 1024;
  double arena = 64.0 * 1024 * 1024;

  double resident(unsigned workers) const { return fixed + per_worker * workers; }
  double address(unsigned workers) const {
    return resident(workers) + workers * (threads_per_worker * stack + arena);
  }
  double data(unsigned workers) const { return resident(workers) + workers * threads_per_worker * stack; }
};
// The thread stack size new threads get, for MemoryNeed::stack.
double default_thread_stack();

// The most workers, at most `wanted`, whose need fits `room`; 0 when not
// even one does.
unsigned workers_that_fit(const MemoryNeed& need, const MemoryRoom& room, unsigned wanted);

// Decides the workers of the recording to `path` (`what` names them, as
// "encoders" or "threads"): the most of `wanted` that fit `room`. A line on
// `notes` says so when fewer fit, or what a large recording takes; false
// with `error` set (one line with a hint) when not even one fits.
bool fit_workers(const std::string& path, const std::string& size, const char* what, const MemoryNeed& need,
                 const MemoryRoom& room, unsigned wanted, unsigned& workers, std::string& error,
                 std::FILE* notes = stderr);

// "cannot record to 'PATH': out of memory".
std::string out_of_memory(const std::string& path);
// The same for a recording into a video file, or into frames alone.
std::string out_of_memory(const std::string& video, const std::string& frames);

// "3.4 GB", "260 MB".
std::string format_bytes(double bytes);

}  // namespace ag
