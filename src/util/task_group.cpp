/*
 * Queues runs that reach the caller's fn by reference and the counters by shared_ptr, so a run
 * that starts late can still read closed after the group is gone.
 */
#include "util/task_group.hpp"

namespace util::thread_pool {

std::size_t TaskGroup::offer(std::size_t first, std::size_t count, const std::function<void(std::size_t)>& fn) {
  std::size_t queued = 0;
  for (std::size_t slot = first; slot < first + count; ++slot) {
    const bool ok = pool_.offer([shared = shared_, &fn, slot] {
      {
        // The check and the count share one lock, so wait() either sees this run or keeps it from
        // beginning.
        std::lock_guard lock(shared->m);
        if (shared->closed) return;  // the call has ended: its frame is gone
        ++shared->running;
      }
      fn(slot);
      {
        std::lock_guard lock(shared->m);
        --shared->running;
      }
      shared->cv.notify_all();
    });
    if (!ok) break;
    ++queued;
  }
  return queued;
}

void TaskGroup::wait() {
  std::unique_lock lock(shared_->m);
  shared_->closed = true;
  shared_->cv.wait(lock, [&] { return shared_->running == 0; });
}

}  // namespace util::thread_pool
