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

void OrderedPool::submit(Work work, Deliver deliver_it) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  job->deliver = std::move(deliver_it);
  {
    std::lock_guard lock(mutex_);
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
      work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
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
    }
    job_done_.notify_all();
  }
}

}  // namespace ag
