// Help offered to a pool for one call: up to n runs of one function, each
// given its slot number. A run that no worker has begun when the call ends
// never begins, and the call waits only for the runs that have, so the
// function may use the caller's frame and a call never waits on the queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "util/thread_pool.hpp"

namespace util::thread_pool {

class TaskGroup {
 public:
  explicit TaskGroup(ThreadPool& pool) : pool_(pool), shared_(std::make_shared<Shared>()) {}
  ~TaskGroup() { wait(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Offers runs of fn(slot) for slots [first, first + count) to the pool's
  // workers; answers how many were queued (fewer when the pool has no
  // thread to give). `fn` must not throw and must live until wait().
  std::size_t offer(std::size_t first, std::size_t count, const std::function<void(std::size_t)>& fn);

  // No queued run begins from here on; returns once every begun one ended.
  void wait();

 private:
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool closed = false;
    std::size_t running = 0;
  };
  ThreadPool& pool_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace util::thread_pool
