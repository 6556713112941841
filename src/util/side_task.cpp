#include "util/side_task.hpp"

#include <utility>

namespace util::thread_pool {

void SideTask::start(ThreadPool& pool, std::function<void()> job) {
  drop();
  job_ = std::move(job);
  failed_ = nullptr;
  taken_ = false;
  run_ = [this](std::size_t) { run_once(); };
  group_ = std::make_unique<TaskGroup>(pool);
  group_->offer(0, 1, run_);
}

void SideTask::run_once() {
  if (taken_.exchange(true)) return;
  try {
    job_();
  } catch (...) {
    failed_ = std::current_exception();
  }
}

void SideTask::wait() {
  if (!group_) return;
  run_once();      // here, unless a worker has begun it
  group_->wait();  // a worker that began it has ended
  group_.reset();
  job_ = nullptr;
  if (auto e = std::exchange(failed_, nullptr)) std::rethrow_exception(e);
}

void SideTask::drop() noexcept {
  if (!group_) return;
  taken_ = true;   // a worker that has not begun it finds it taken
  group_->wait();  // one that has ends first
  group_.reset();
  job_ = nullptr;
  failed_ = nullptr;
}

}  // namespace util::thread_pool
