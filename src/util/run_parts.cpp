#include "util/run_parts.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "util/task_group.hpp"

namespace util::thread_pool {

namespace {

// The parts of one call: claimed one at a time by the helpers and by the
// caller, each marked when it has ended.
struct Call {
  Call(std::size_t parts, const std::function<void(std::size_t)>& w)
      : n(parts), work(w), failed(parts), ended(parts, 0) {}
  const std::size_t n;
  const std::function<void(std::size_t)>& work;
  std::atomic<std::size_t> next{1};  // part 0 is the caller's own
  std::vector<std::exception_ptr> failed;
  std::mutex m;
  std::condition_variable cv;
  std::vector<char> ended;  // under m

  // Claims the next part not yet taken; n when there is none.
  std::size_t claim() {
    const std::size_t k = next.fetch_add(1);
    return k < n ? k : n;
  }
  // Runs part k; a part that throws (out of memory) leaves its exception
  // for the caller.
  void run(std::size_t k) {
    try {
      work(k);
    } catch (...) {
      failed[k] = std::current_exception();
    }
    std::lock_guard lock(m);
    ended[k] = 1;
    cv.notify_all();
  }
};

}  // namespace

void run_parts(ThreadPool& pool, std::size_t n, const std::function<void(std::size_t)>& work,
               const std::function<void(std::size_t)>& done) {
  if (n == 0) return;
  Call call(n, work);
  const std::function<void(std::size_t)> help = [&call](std::size_t) {
    for (std::size_t k; (k = call.claim()) < call.n;) call.run(k);
  };
  TaskGroup helpers(pool);
  if (n > 1) helpers.offer(1, std::min(n - 1, pool.bound()), help);
  std::exception_ptr first;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0) {
      call.run(0);
    } else {
      // The caller runs parts no helper has taken yet, then waits for part i.
      for (;;) {
        {
          std::lock_guard lock(call.m);
          if (call.ended[i]) break;
        }
        const std::size_t k = call.claim();
        if (k < n) {
          call.run(k);
          continue;
        }
        std::unique_lock lock(call.m);
        call.cv.wait(lock, [&] { return call.ended[i] != 0; });
        break;
      }
    }
    if (call.failed[i] && !first) first = call.failed[i];
    if (first) continue;
    // A done that throws ends the calls of done; the parts still end first.
    try {
      done(i);
    } catch (...) {
      first = std::current_exception();
    }
  }
  helpers.wait();
  if (first) std::rethrow_exception(first);
}

void parallel_for(ThreadPool& pool, std::size_t n, const std::function<void(std::size_t)>& body) {
  run_parts(pool, n, body, [](std::size_t) {});
}

}  // namespace util::thread_pool
