#include "record/ordered_pool.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

#include "picture/cores.h"

namespace ag {

unsigned OrderedPool::cores(unsigned jobs) {
  const unsigned all = usable_cores();
  return jobs == 0 ? all : std::min(all, jobs);
}

OrderedPool::OrderedPool(unsigned workers, std::size_t max_pending, std::size_t max_waiting)
    : max_pending_(std::max<std::size_t>(1, max_pending)),
      max_waiting_(max_waiting == 0 ? max_pending_ : std::min(max_waiting, max_pending_)) {
  for (unsigned i = 0; i < std::max(1u, workers); ++i) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // No room for another thread's stack, or no more threads allowed.
      if (!threads_.empty()) break;
      throw std::bad_alloc();
    }
  }
}

OrderedPool::~OrderedPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  work_ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void OrderedPool::submit(Work work, Deliver deliver_it, unsigned lane) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  job->deliver = std::move(deliver_it);
  job->lane = lane;
  {
    std::lock_guard lock(mutex_);
    if (lane != kAnyLane && lane >= busy_lanes_.size()) busy_lanes_.resize(lane + 1, false);
    pending_.push_back(job);
    queue_.push_back(job);
  }
  work_ready_.notify_one();
  deliver(false);
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      const auto room = [&] { return pending_.size() < max_pending_ && queue_.size() < max_waiting_; };
      if (room()) return;
      // No room: pending_ holds at least the job just queued (only this
      // thread takes jobs out of it).
      wait_for_jobs(lock, [&] { return room() || pending_.front()->done; });
    }
    deliver(false);
  }
}

void OrderedPool::wait_for_jobs(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
  if (!waiting_) return job_done_.wait(lock, ready);
  while (!job_done_.wait_for(lock, std::chrono::milliseconds(100), ready)) {
    lock.unlock();
    waiting_();
    lock.lock();
  }
}

void OrderedPool::drain() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
    }
    deliver(true);
  }
}

void OrderedPool::deliver(bool wait) {
  for (;;) {
    std::shared_ptr<Job> head;
    {
      std::unique_lock lock(mutex_);
      if (pending_.empty()) return;
      if (wait) wait_for_jobs(lock, [&] { return pending_.front()->done; });
      if (!pending_.front()->done) return;
      head = std::move(pending_.front());
      pending_.pop_front();
    }
    wait = false;
    if (head->failure) std::rethrow_exception(head->failure);
    head->deliver();
  }
}

void OrderedPool::run() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      // The first job whose lane is free: every earlier job of its lane has
      // been started, and none runs now, so they are all done.
      auto next = queue_.end();
      work_ready_.wait(lock, [&] {
        next = std::find_if(queue_.begin(), queue_.end(),
                            [&](const auto& j) { return j->lane == kAnyLane || !busy_lanes_[j->lane]; });
        return stopping_ || next != queue_.end();
      });
      if (stopping_) return;
      job = std::move(*next);
      queue_.erase(next);
      if (job->lane != kAnyLane) busy_lanes_[job->lane] = true;
    }
    // A place for a job to wait in is free.
    job_done_.notify_all();
    try {
      job->work();
    } catch (...) {
      job->failure = std::current_exception();
    }
    job->work = nullptr;  // let go of what the work held
    {
      std::lock_guard lock(mutex_);
      job->done = true;
      if (job->lane != kAnyLane) busy_lanes_[job->lane] = false;
    }
    job_done_.notify_all();
    // A job passed over for its lane may run now.
    if (job->lane != kAnyLane) work_ready_.notify_all();
  }
}

}  // namespace ag
