#pragma once
// Work spread over threads whose results are taken back in the order it was
// handed in: the GIF's frames and the videos' segments are coded in
// parallel but written one after the other, so a file's bytes never depend
// on which thread finished first or how many there were.
//
// Whatever a job's work throws (std::bad_alloc most of all) is caught on
// its worker thread and thrown again on the caller's thread in place of
// the job's delivery: an exception that left a thread would end the
// process at once, before any unfinished file could be removed.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ag {

class OrderedPool {
 public:
  using Work = std::function<void()>;     // runs on a worker thread
  using Deliver = std::function<void()>;  // runs on the caller's thread, in order

  // `workers` threads; at most `max_pending` jobs handed in and not yet
  // delivered, and of them at most `max_waiting` not yet started (all of
  // them when 0), which bounds the memory they hold: a job that has run
  // may hold less than one waiting for a thread (a video segment keeps its
  // packets and lets go of its pictures), so a slow job at the head need
  // not hold the other threads back. When the system gives fewer threads
  // the pool makes do with those it got (the results are the same); when
  // it gives none, throws std::bad_alloc.
  OrderedPool(unsigned workers, std::size_t max_pending, std::size_t max_waiting = 0);
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;
  // Abandons the jobs not started, waits for the running ones.
  ~OrderedPool();

  static constexpr unsigned kAnyLane = ~0u;
  // Queues `work`; `deliver` runs once it and all earlier jobs are done.
  // Delivers what is ready first and, when max_pending jobs are pending or
  // max_waiting are not started, waits for the oldest to be done or for a
  // thread to start one. Whatever `deliver` throws comes out here, and so does
  // whatever `work` threw, where its delivery would have been. The jobs of
  // one `lane` run one at a time in the order they came, on whichever
  // thread is free, so that each may take up what the one before it left
  // (a video encoder kept for the lane's next segment); a thread passes
  // over a job whose lane is busy for a later one.
  void submit(Work work, Deliver deliver, unsigned lane = kAnyLane);
  // Delivers the finished jobs at the head of the queue without waiting.
  void deliver_ready() { deliver(false); }
  // Called on the caller's thread about ten times a second while it waits
  // for a job (for a progress bar, or to notice a signal: it may throw).
  void while_waiting(std::function<void()> hook) { waiting_ = std::move(hook); }
  // Waits for every job and delivers it.
  void drain();
  // Set once the pool is being torn down: long work may stop early.
  bool stopping() const { return stopping_; }

  unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

  // The threads to use: every processor this process may run on (its
  // affinity), or at most `jobs` of them (0: no cap).
  static unsigned cores(unsigned jobs);

 private:
  struct Job {
    Work work;
    Deliver deliver;
    std::exception_ptr failure;  // what the work threw
    unsigned lane = kAnyLane;
    bool done = false;
  };
  void deliver(bool wait);
  // Waits (with `lock` held on mutex_) until `ready`, running the waiting
  // hook, unlocked, about ten times a second meanwhile.
  void wait_for_jobs(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
  void run();

  std::function<void()> waiting_;
  std::size_t max_pending_;
  std::size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;  // also: a job was started
  std::deque<std::shared_ptr<Job>> pending_;  // handed in, in order, until delivered
  std::deque<std::shared_ptr<Job>> queue_;    // not started yet
  std::vector<bool> busy_lanes_;              // a job of the lane is running
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ag
