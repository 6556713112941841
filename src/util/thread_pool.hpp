// A bounded pool of worker threads: at most `bound` workers, started as work
// arrives and kept until shutdown, and a queue for the tasks that find every
// worker busy. shutdown() is deterministic: queued tasks are dropped (their
// drop handler runs), running ones finish, and every worker is joined.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace util::thread_pool {

class ThreadPool {
 public:
  // Starts one worker thread running its argument. A test gives one that
  // refuses, as the system does when it has no thread or memory to give.
  using Starter = std::function<std::thread(std::function<void()>)>;

  // `name` (at most 15 bytes) names the worker threads.
  explicit ThreadPool(std::size_t bound, std::string name = "pool", Starter start = {});
  ~ThreadPool();  // shutdown()
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues `task`. Once shutdown has begun the task never runs: `dropped`
  // (if given) runs on this thread instead and the answer is false. A task
  // that is still queued when shutdown begins is dropped the same way, on
  // the thread that shuts down.
  bool submit(std::function<void()> task, std::function<void()> dropped = {});

  // Queues `task` only where a worker will take it: false (the task never
  // runs) once shutdown has begun, or when the pool has no worker and none
  // can be started. For help the caller can do without.
  bool offer(std::function<void()> task);

  // Takes no new tasks and drops the queued ones; running ones go on.
  void close();
  // Ends the pool: close(), then every worker joined once its running task
  // has ended. Safe to call more than once, from any thread but a worker of
  // this pool (which would wait for itself).
  void shutdown();

  // True on a worker thread of this pool. A task that needs another task's
  // answer must run that work itself when this is true: waiting for a task
  // queued behind it could wait for ever once every worker is taken.
  bool on_worker_thread() const;

  std::size_t bound() const { return bound_; }
  // Whether queued tasks wait for a worker: every worker is busy. A task
  // that would only wait may then leave its thread to them.
  bool tasks_wait() const;
  // Workers started and not yet joined.
  std::size_t worker_count() const;

 private:
  struct Task {
    std::function<void()> run;
    std::function<void()> dropped;
  };
  void work();
  // Starts a worker when the queue needs one; false when none could be
  // started and the pool has none. Called with mutex_ held.
  bool grow();

  const std::size_t bound_;
  const std::string name_;
  const Starter start_;
  std::mutex shutdown_mutex_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace util::thread_pool
