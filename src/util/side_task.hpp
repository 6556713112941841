// One job handed to a pool while the caller goes on with other work: a
// worker runs it if one is free, else the caller runs it when it asks for
// the answer, so waiting never depends on the pool's queue.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "util/task_group.hpp"
#include "util/thread_pool.hpp"

namespace util::thread_pool {

class SideTask {
 public:
  SideTask() = default;
  ~SideTask() { drop(); }  // a job no worker has begun never runs
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Hands `job` on; a job started before and not waited for is dropped.
  void start(ThreadPool& pool, std::function<void()> job);
  bool active() const { return group_ != nullptr; }
  // Returns once the job has ended, running it here if no worker began it;
  // its exception is thrown again here. Nothing when none was started.
  void wait();

 private:
  void run_once();
  void drop() noexcept;

  std::function<void()> job_;
  std::function<void(std::size_t)> run_;
  std::atomic<bool> taken_{false};
  std::exception_ptr failed_;
  std::unique_ptr<TaskGroup> group_;
};

}  // namespace util::thread_pool
