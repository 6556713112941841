// Jobs worked on by a few threads and handed back in the order they were
// handed in, with a bound on how many wait: the spill writer serialises
// pages of rows this way and the paged reader parses blocks of records.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace regex_analysis::disk_results {

template <class Job>
class OrderedJobs {
 public:
  // `work` must not throw; it runs on one of `workers` threads.
  OrderedJobs(std::size_t workers, std::size_t ahead, std::function<void(Job&)> work)
      : work_(std::move(work)), ahead_(ahead < 1 ? 1 : ahead) {
    if (workers < 1) workers = 1;
    threads_.reserve(workers);
    // A thread the system refuses (or no memory for it) ends the ones
    // started, and the refusal reaches the caller as its error.
    try {
      for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
    } catch (...) {
      quit();
      throw;
    }
  }
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;
  ~OrderedJobs() { quit(); }

  // Takes `job` (moving from it) once fewer than `ahead` jobs wait to be
  // taken back. Answers false, leaving `job` as it was, after `close`.
  bool submit(Job& job) {
    std::unique_lock lock(m_);
    space_cv_.wait(lock, [&] { return closed_ || slots_.size() < ahead_; });
    if (closed_) return false;
    slots_.push_back(std::make_unique<Slot>(std::move(job)));
    lock.unlock();
    work_cv_.notify_one();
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
    done_cv_.wait(lock, [&] { return closed_ || (!slots_.empty() && slots_.front()->done) || (slots_.empty() && ended_); });
    if (closed_ || slots_.empty()) return std::nullopt;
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
    done_cv_.wait(lock, [&] {
      for (const auto& s : slots_)
        if (!s->done) return false;
      return true;
    });
    std::vector<Job> out;
    out.reserve(slots_.size());
    for (auto& s : slots_) out.push_back(std::move(s->job));
    slots_.clear();
    started_ = 0;
    draining_ = false;
    return out;
  }

 private:
  void quit() {
    {
      std::lock_guard lock(m_);
      quitting_ = true;
    }
    work_cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

  struct Slot {
    explicit Slot(Job&& j) : job(std::move(j)) {}
    Job job;
    bool done = false;
  };

  void run() {
    std::unique_lock lock(m_);
    for (;;) {
      work_cv_.wait(lock, [&] { return quitting_ || started_ < slots_.size(); });
      if (quitting_) return;
      Slot* slot = slots_[started_++].get();
      lock.unlock();
      work_(slot->job);
      lock.lock();
      slot->done = true;
      // Only the oldest job's end lets `next` go on; `drain` waits for all.
      if (draining_ || slots_.front().get() == slot) done_cv_.notify_all();
    }
  }

  std::function<void(Job&)> work_;
  const std::size_t ahead_;
  std::mutex m_;
  // Workers wait for jobs, `next` and `drain` for the oldest to be done,
  // `submit` for room.
  std::condition_variable work_cv_, done_cv_, space_cv_;
  // Handed in and not taken back, oldest first; the first `started_` are
  // being worked on or done.
  std::deque<std::unique_ptr<Slot>> slots_;
  std::size_t started_ = 0;
  bool closed_ = false, ended_ = false, quitting_ = false, draining_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace regex_analysis::disk_results
