/*
 * Runs queued tasks on worker threads that are started as tasks arrive. submit and offer queue a
 * task under mutex_, let grow decide on another worker and wake one; work takes tasks in order of
 * arrival and runs them with the lock released. close sets stopping_ and empties the queue in one
 * locked step, so no worker can be added after it and shutdown joins a complete set.
 */
#include "util/thread_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

namespace util::thread_pool {

namespace {
thread_local const ThreadPool* current_pool = nullptr;
}

ThreadPool::ThreadPool(std::size_t bound, std::string name, Starter start)
    : bound_(std::max<std::size_t>(bound, 1)), name_(name.substr(0, 15)), start_(std::move(start)) {
  // A started thread always has its place: no growth can fail after it.
  workers_.reserve(bound_);
}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::grow() {
  // Idle workers cover the queue one for one: with two tasks queued and one idle worker, another
  // worker is started if the bound allows.
  if (queue_.size() <= idle_ || workers_.size() >= bound_) return true;
  try {
    auto body = [this] { work(); };
    if (start_) workers_.push_back(start_(body));
    else workers_.emplace_back(body);
    pthread_setname_np(workers_.back().native_handle(), name_.c_str());
  } catch (const std::system_error&) {
    // Existing workers will reach the task, so a failed start matters only when there are none.
    return !workers_.empty();
  } catch (const std::bad_alloc&) {
    return !workers_.empty();
  }
  return true;
}

bool ThreadPool::submit(std::function<void()> task, std::function<void()> dropped) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    if (dropped) dropped();
    return false;
  }
  queue_.push_back({std::move(task), std::move(dropped)});
  if (!grow()) {
    // No thread to be had: with no worker at all the task runs here.
    Task t = std::move(queue_.back());
    // Still the task pushed above, as the lock has been held since.
    queue_.pop_back();
    lock.unlock();
    t.run();
    return true;
  }
  lock.unlock();
  wake_.notify_one();
  return true;
}

bool ThreadPool::offer(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  queue_.push_back({std::move(task), {}});
  if (!grow()) {
    queue_.pop_back();
    return false;
  }
  lock.unlock();
  wake_.notify_one();
  return true;
}

void ThreadPool::work() {
  current_pool = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping: shutdown took what was queued
    Task t = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      t.run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[pool] a task of %s failed: %s\n", name_.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "[pool] a task of %s failed\n", name_.c_str());
    }
    t = {};  // its captures go before the lock is taken again
    lock.lock();
  }
}

void ThreadPool::close() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  // Handlers run without mutex_, so one that calls submit gets a refusal instead of a deadlock.
  for (auto& t : dropped)
    if (t.dropped) t.dropped();
}

void ThreadPool::shutdown() {
  std::lock_guard once(shutdown_mutex_);  // a second caller waits for the joins too
  close();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // A worker needs mutex_ to leave work, so joining with it held would block for ever.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
}

bool ThreadPool::on_worker_thread() const { return current_pool == this; }

bool ThreadPool::tasks_wait() const {
  std::lock_guard lock(mutex_);
  return queue_.size() > idle_;
}

std::size_t ThreadPool::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

}  // namespace util::thread_pool
