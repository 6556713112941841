// Jobs worked on by a few helpers on the CPU pool and handed back in the
// order they were handed in, with a bound on how many wait: the spill writer serialises
// pages of rows this way and the paged reader parses blocks of records.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "util/cpu_pool.hpp"
#include "util/task_group.hpp"

namespace regex_analysis::spill {

template <class Job>
class OrderedJobs {
 public:
  // `work` must not throw; it runs on the CPU pool, at most `workers` jobs
  // at once, or on the thread that waits for the job when no worker of the
  // pool has begun it.
  OrderedJobs(std::size_t workers, std::size_t ahead, std::function<void(Job&)> work)
      : work_(std::move(work)),
        ahead_(ahead < 1 ? 1 : ahead),
        workers_(workers < 1 ? 1 : workers),
        pool_(util::thread_pool::cpu_pool()),
        group_(*pool_) {}
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;
  ~OrderedJobs() {
    {
      std::lock_guard lock(m_);
      quitting_ = true;
    }
    group_.wait();
  }

  // Takes `job` (moving from it) once fewer than `ahead` jobs wait to be
  // taken back. Answers false, leaving `job` as it was, after `close`.
  bool submit(Job& job) {
    std::unique_lock lock(m_);
    space_cv_.wait(lock, [&] { return closed_ || slots_.size() < ahead_; });
    if (closed_) return false;
    slots_.push_back(std::make_unique<Slot>(std::move(job)));
    const bool offer = helpers_ < workers_;
    if (offer) ++helpers_;
    const bool unhelped = begun_ == 0;
    lock.unlock();
    if (offer && group_.offer(0, 1, help_) == 0) {
      std::lock_guard again(m_);
      --helpers_;  // no thread to be had: the waiting side works it
    }
    if (unhelped) done_cv_.notify_all();  // a waiting caller may have to work it
    return true;
  }

  // No more jobs come: `next` answers nothing once all are taken.
  void end_input() {
    {
      std::lock_guard lock(m_);
      ended_ = true;
    }
    done_cv_.notify_all();
  }

  // Wakes every caller waiting in `submit` or `next`; from here on both
  // answer at once (false, nothing). Jobs handed in stay for `drain`.
  void close() {
    {
      std::lock_guard lock(m_);
      closed_ = true;
    }
    space_cv_.notify_all();
    done_cv_.notify_all();
  }

  // The oldest job once its work is done; nothing after `close`, or when
  // the input ended and every job was taken.
  std::optional<Job> next() {
    std::unique_lock lock(m_);
    draining_ = true;
    for (;;) {
      if (closed_) return std::nullopt;
      if (!slots_.empty() && slots_.front()->done) break;
      if (slots_.empty() && ended_) return std::nullopt;
      if (started_ < slots_.size() && begun_ == 0) {
        work_one(lock);
        continue;
      }
      done_cv_.wait(lock);
    }
    Job job = std::move(slots_.front()->job);
    slots_.pop_front();
    --started_;
    lock.unlock();
    space_cv_.notify_one();
    return job;
  }

  // Every job not taken back, in order, once its work is done.
  std::vector<Job> drain() {
    std::unique_lock lock(m_);
    draining_ = true;
    for (;;) {
      bool all_done = true;
      for (const auto& s : slots_)
        if (!s->done) all_done = false;
      if (all_done) break;
      if (started_ < slots_.size() && begun_ == 0) work_one(lock);
      else done_cv_.wait(lock);
    }
    std::vector<Job> out;
    out.reserve(slots_.size());
    for (auto& s : slots_) out.push_back(std::move(s->job));
    slots_.clear();
    started_ = 0;
    draining_ = false;
    return out;
  }

 private:
  struct Slot {
    explicit Slot(Job&& j) : job(std::move(j)) {}
    Job job;
    bool done = false;
  };

  // The next job not begun, worked here; called with the lock held.
  void work_one(std::unique_lock<std::mutex>& lock) {
    Slot* slot = slots_[started_++].get();
    lock.unlock();
    work_(slot->job);
    lock.lock();
    slot->done = true;
    // Only the oldest job's end lets `next` go on; `drain` waits for all.
    if (draining_ || slots_.front().get() == slot) done_cv_.notify_all();
  }

  // A helper on the pool: works the jobs not begun until there is none.
  void help() {
    std::unique_lock lock(m_);
    ++begun_;
    while (!quitting_ && started_ < slots_.size()) work_one(lock);
    --begun_;
    --helpers_;
    lock.unlock();
    done_cv_.notify_all();  // a caller waiting while this one helped
  }

  std::function<void(Job&)> work_;
  const std::size_t ahead_;
  const std::size_t workers_;
  std::mutex m_;
  // `next` and `drain` wait for the oldest to be done (or for a job no
  // helper works), `submit` for room.
  std::condition_variable done_cv_, space_cv_;
  // Handed in and not taken back, oldest first; the first `started_` are
  // being worked on or done.
  std::deque<std::unique_ptr<Slot>> slots_;
  std::size_t started_ = 0;
  // Helpers offered to the pool and not ended, and those of them begun.
  std::size_t helpers_ = 0, begun_ = 0;
  bool closed_ = false, ended_ = false, quitting_ = false, draining_ = false;
  const std::function<void(std::size_t)> help_ = [this](std::size_t) { help(); };
  std::shared_ptr<util::thread_pool::ThreadPool> pool_;
  util::thread_pool::TaskGroup group_;  // last: its runs end before the rest goes
};

}  // namespace regex_analysis::spill
