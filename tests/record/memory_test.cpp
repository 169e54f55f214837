// A recording's memory: how many workers it starts in the room it has, and
// what it says when it takes fewer or none.
#include "record/memory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "record/gif.h"
#include "record/muxer.h"
#include "record/video.h"
#include "record_support.h"
#include "support/process_support.h"

namespace ag {
namespace {

constexpr double kMB = 1e6;

// 100 MB fixed and 50 MB a worker of two threads, 1 MB of stack each and
// an arena of 10 MB: the address space is 62 MB a worker.
MemoryNeed small_need() {
  MemoryNeed need;
  need.fixed = 100 * kMB;
  need.per_worker = 50 * kMB;
  need.threads_per_worker = 2;
  need.stack = 1 * kMB;
  need.arena = 10 * kMB;
  return need;
}

TEST(RecordMemory, AsManyWorkersAsFitEveryLimit) {
  struct Case {
    const char* room_is;
    MemoryRoom room;
    unsigned wanted, fit;
  };
  MemoryRoom unbounded;
  MemoryRoom resident;
  resident.resident = 260 * kMB;  // 100 + 3 x 50 fits, 4 do not
  MemoryRoom address;
  address.address = 300 * kMB;  // resident and reserves: 100 + 3 x 62 fits
  MemoryRoom data;
  data.data = 200 * kMB;  // resident and stacks: 100 + 1 x 52 fits, 2 do not
  MemoryRoom tight;
  tight.resident = 149 * kMB;  // not even one
  for (const Case& c : {Case{"unbounded", unbounded, 15, 15}, Case{"unbounded, one wanted", unbounded, 1, 1},
                        Case{"resident", resident, 15, 3}, Case{"resident, two wanted", resident, 2, 2},
                        Case{"address space", address, 15, 3}, Case{"data", data, 15, 1},
                        Case{"too little", tight, 15, 0}})
    EXPECT_EQ(workers_that_fit(small_need(), c.room, c.wanted), c.fit) << c.room_is;
}

// What the program says: nothing when all fit, one line when fewer do or
// the recording is large, an error with a hint when none does.
TEST(RecordMemory, SaysWhenItTakesFewerWorkersOrRefuses) {
  struct Case {
    const char* name;
    MemoryNeed need;
    double room;
    unsigned workers;        // 0: refused
    const char* says;        // in the note, or the error
  };
  MemoryNeed large = small_need();
  large.per_worker = 600 * kMB;
  for (const Case& c : {Case{"all fit", small_need(), 1e12, 4, ""},
                        Case{"fewer fit", small_need(), 260 * kMB, 3, "with 4 threads at once would take about 300 MB of memory, more than the 260 MB available: using 3"},
                        Case{"large", large, 1e12, 4, "may take up to about 2.5 GB of memory"},
                        Case{"none fits", small_need(), 120 * kMB, 0, "needs about 150 MB of memory and only 120 MB is available; give a smaller --size"}}) {
    SCOPED_TRACE(c.name);
    MemoryRoom room;
    room.resident = c.room;
    std::FILE* notes = std::tmpfile();
    ASSERT_TRUE(notes);
    unsigned workers = 99;
    std::string error;
    const bool ok = fit_workers("show.gif", "960x720", "threads", c.need, room, 4, workers, error, notes);
    std::string said(4096, '\0');
    std::rewind(notes);
    said.resize(std::fread(said.data(), 1, said.size(), notes));
    std::fclose(notes);
    EXPECT_EQ(ok, c.workers > 0);
    if (ok) EXPECT_EQ(workers, c.workers);
    const std::string& line = ok ? said : error;
    if (*c.says == '\0') {
      EXPECT_EQ(line, "");
      continue;
    }
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_NE(line.find("'show.gif'"), std::string::npos) << line;
    EXPECT_NE(line.find("at 960x720"), std::string::npos) << line;
    if (ok) EXPECT_EQ(said.rfind("afterglow: ", 0), 0u) << said;
    if (ok) EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  }
}

// The recorder's own estimates under a budget: a machine with room for a
// little more than one encoder at 1920 x 1440 codes with one, and GIF
// threads follow the room the same way.
TEST(RecordMemory, TheRecordersNeedsUnderASmallBudget) {
  const FileKind& mp4 = *file_kind_of("a.mp4");
  const EncoderPlan plan = plan_encoders(mp4, 1920, 1440);
  ASSERT_GE(plan.encoders, 2u);
  const MemoryNeed video = video_memory(mp4, 1920, 1440, plan.threads, Look::Sharp, plan.sliced);
  MemoryRoom room;
  room.resident = video.resident(1) + video.per_worker / 2;
  EXPECT_EQ(workers_that_fit(video, room, plan.encoders), 1u);
  room.resident = video.resident(1) * 0.9;
  EXPECT_EQ(workers_that_fit(video, room, plan.encoders), 0u);
  // An address-space limit counts each thread's reserves: fewer fit.
  MemoryRoom address;
  address.address = video.resident(plan.encoders);
  EXPECT_LT(workers_that_fit(video, address, plan.encoders), plan.encoders);

  const MemoryNeed gif = gif_memory(960, 720);
  room.resident = gif.resident(4);
  EXPECT_EQ(workers_that_fit(gif, room, 15), 4u);
  // An 8K picture takes about three quarters of a GB even with one encoder.
  const EncoderPlan huge = plan_encoders(mp4, 7680, 4320);
  EXPECT_GT(video_memory(mp4, 7680, 4320, huge.threads, Look::Sharp, huge.sliced).resident(1), 7e8);
}

// The video estimates charge kDisplayCopyBytes for each picture a segment
// holds: that must be what a copy takes from the heap, its screen's bytes
// included (they live apart from the object).
TEST(RecordMemory, APictureHeldForASegmentIsChargedWhatItTakes) {
  Display shown;
  shown.set_graphics_mode();
  std::vector<std::unique_ptr<Display>> copies;
  copies.reserve(64);
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 64; ++i) copies.push_back(std::make_unique<Display>(shown));
  const std::size_t after = mallinfo2().uordblks;
  // A sanitizer's allocator keeps its own counts.
  if (after <= before) GTEST_SKIP() << "this allocator does not count its blocks";
  const double each = static_cast<double>(after - before) / 64.0;
  EXPECT_GT(static_cast<double>(kDisplayCopyBytes), 0.95 * each);
  EXPECT_LT(static_cast<double>(kDisplayCopyBytes), 1.05 * each);
}

// Runs in a child: opens the recording with room to spare, then leaves the
// process only a little more address space than it has, and plays the
// synthetic show into it. Exits 10 when the show stopped with a failure
// that says it ran out of memory (after removing its files, as the program
// does), 11 with another failure, 12 when std::bad_alloc got out of the
// recorder, 0 when it fitted after all.
[[noreturn]] void record_out_of_room(const Options& o) {
  std::string error;
  auto host = make_record_host(o, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(20);
  }
  double size = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) size = std::stod(line.substr(7)) * 1024;
  const rlim_t limit = static_cast<rlim_t>(size) + 16 * 1024 * 1024;
  const rlimit r{limit, limit};
  if (size <= 0 || setrlimit(RLIMIT_AS, &r) != 0) _exit(21);
  try {
    testing::play_synthetic({host.get()}, present_hold_cycles(o.fps));
  } catch (const HostFailure& failure) {
    host.reset();
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    _exit(failure.message.find("out of memory") != std::string::npos ? 10 : 11);
  } catch (const std::bad_alloc&) {
    _exit(12);
  }
  _exit(0);
}

// Memory running out part-way through a recording, on the caller's thread
// or on a worker's: the recording stops with a failure saying so, and
// leaves no file behind. The child is this test again in a process of its
// own (a fork would inherit the memory the earlier tests freed, where the
// recording could fit after all).
constexpr const char* kChildVariable = "AFTERGLOW_TEST_OUT_OF_ROOM";

TEST(RecordMemory, RunningOutPartWayStopsWithAFailureAndLeavesNoFile) {
#if defined(AFTERGLOW_SANITIZED)
  GTEST_SKIP() << "AddressSanitizer's shadow memory is beyond any such limit";
#endif
  if (const char* path = std::getenv(kChildVariable)) record_out_of_room(testing::record_options(path, 960, 720));
  for (const char* file : {"show.gif", "show.mp4", "show.webm"}) {
    SCOPED_TRACE(file);
    testing::TempDir dir;
    const std::string path = (dir / file).string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv(kChildVariable, path.c_str(), 1);
      freopen("/dev/null", "w", stdout);
      execl("/proc/self/exe", "afterglow_tests",
            "--gtest_filter=RecordMemory.RunningOutPartWayStopsWithAFailureAndLeavesNoFile", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 10);
    EXPECT_EQ(testing::listing(dir.path), "");
  }
}

}  // namespace
}  // namespace ag
