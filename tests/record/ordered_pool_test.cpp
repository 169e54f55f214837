// The recorder's worker pool: how many threads it takes by default, what
// happens to an exception thrown on one of them, and a slow job at the head.
#include "record/ordered_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/affinity_support.h"

namespace ag {
namespace {

TEST(OrderedPool, TakesTheProcessorsOfItsAffinityCappedByJobs) {
  const std::vector<int> cpus = testing::allowed_cpus();
  ASSERT_FALSE(cpus.empty());
  for (std::size_t n : testing::mask_sizes(cpus)) {
    const unsigned mask = static_cast<unsigned>(n);
    struct Case {
      unsigned jobs, threads;
    };
    for (const Case c : {Case{0, mask}, Case{1, 1}, Case{1024, mask}, Case{mask + 1, mask}}) {
      unsigned got = 0;
      testing::on_first_cpus(cpus, n, [&] { got = OrderedPool::cores(c.jobs); });
      EXPECT_EQ(got, c.threads) << "--jobs " << c.jobs << " on " << n << " processors";
    }
  }
}

// A job whose work throws: the jobs before it are delivered in order, and
// the exception comes out on the caller's thread where the failed job's
// delivery would have been, whether it is a std::bad_alloc or another.
TEST(OrderedPool, AnExceptionOfAWorkerComesOutOnTheCallersThreadInOrder) {
  struct Case {
    const char* name;
    std::size_t failing;  // the job that throws
    bool bad_alloc;
  };
  for (const Case c : {Case{"first job, bad_alloc", 0, true}, Case{"fifth job, bad_alloc", 4, true},
                       Case{"fifth job, runtime_error", 4, false}}) {
    SCOPED_TRACE(c.name);
    for (unsigned workers : {1u, 4u}) {
      std::vector<std::size_t> delivered;
      std::string caught;
      {
        OrderedPool pool(workers, 3);
        try {
          for (std::size_t i = 0; i < 12; ++i)
            pool.submit(
                [i, c] {
                  if (i != c.failing) return;
                  if (c.bad_alloc) throw std::bad_alloc();
                  throw std::runtime_error("broken");
                },
                [i, &delivered] { delivered.push_back(i); });
          pool.drain();
        } catch (const std::bad_alloc&) {
          caught = "bad_alloc";
        } catch (const std::runtime_error& e) {
          caught = e.what();
        }
      }  // the pool goes away with jobs still queued or running
      EXPECT_EQ(caught, c.bad_alloc ? "bad_alloc" : "broken") << workers << " workers";
      std::vector<std::size_t> before;
      for (std::size_t i = 0; i < c.failing; ++i) before.push_back(i);
      EXPECT_EQ(delivered, before) << workers << " workers";
    }
  }
}

// With room for jobs that are done and wait to be delivered, a job at the
// head that runs long does not keep the other threads idle: the caller
// goes on handing in jobs as threads start them, and the deliveries keep
// their order. (The first job waits for the three after it; where the pool
// held the caller back until the first was done, they would never come.)
TEST(OrderedPool, ASlowJobAtTheHeadLetsTheOthersRunAndKeepsTheOrder) {
  std::mutex m;
  std::condition_variable cv;
  int ran = 0;  // jobs after the first that have run
  bool waited_for_them = false;
  std::vector<int> delivered;
  {
    OrderedPool pool(2, 5, 1);
    for (int i = 0; i < 4; ++i)
      pool.submit(
          [&, i] {
            std::unique_lock lock(m);
            if (i == 0) {
              // A bound only so that a failure ends.
              waited_for_them = cv.wait_for(lock, std::chrono::seconds(20), [&] { return ran == 3; });
              return;
            }
            ++ran;
            cv.notify_all();
          },
          [&, i] { delivered.push_back(i); });
    pool.drain();
  }
  EXPECT_TRUE(waited_for_them);
  EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3}));
}

// Jobs of one lane run one at a time in the order they came, whichever
// threads are free; a thread passes over a job whose lane is busy for a
// later one of another lane (or of none), and deliveries keep the order
// the jobs came in.
TEST(OrderedPool, JobsOfALaneRunOneAtATimeInOrderAndOthersPassThem) {
  std::mutex m;
  std::condition_variable cv;
  bool others_ran = false;
  bool first_saw_them = false;
  std::vector<int> lane0_started;
  int lane0_running = 0, lane0_most = 0;
  std::vector<int> delivered;
  {
    OrderedPool pool(3, 8, 8);
    auto lane0 = [&](int i) {
      return [&, i] {
        std::unique_lock lock(m);
        lane0_started.push_back(i);
        lane0_most = std::max(lane0_most, ++lane0_running);
        if (i == 0) first_saw_them = cv.wait_for(lock, std::chrono::seconds(20), [&] { return others_ran; });
        --lane0_running;
      };
    };
    pool.submit(lane0(0), [&] { delivered.push_back(0); }, 0);
    pool.submit(lane0(1), [&] { delivered.push_back(1); }, 0);
    pool.submit(lane0(2), [&] { delivered.push_back(2); }, 0);
    // Two threads are free while the first holds lane 0: they take these.
    pool.submit([] {}, [&] { delivered.push_back(3); }, 1);
    pool.submit(
        [&] {
          std::lock_guard lock(m);
          others_ran = true;
          cv.notify_all();
        },
        [&] { delivered.push_back(4); });
    pool.drain();
  }
  EXPECT_TRUE(first_saw_them) << "the jobs after lane 0's waited for it";
  EXPECT_EQ(lane0_most, 1);
  EXPECT_EQ(lane0_started, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace ag
