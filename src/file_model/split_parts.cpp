#include "file_model/split_parts.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace file_model::split_parts {

namespace {
std::atomic<std::size_t> g_cap{0};  // 0: none
std::atomic<std::uint64_t> g_min_part_bytes{kMinPartBytes};
}

void set_min_part_bytes(std::uint64_t bytes) { g_min_part_bytes = bytes; }
std::uint64_t min_part_bytes() { return g_min_part_bytes.load(); }

void set_thread_cap(std::optional<std::size_t> cap) { g_cap = cap ? std::max<std::size_t>(*cap, 1) : 0; }

std::size_t thread_count() {
  static const std::size_t n = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t cap = g_cap.load();
  return cap ? std::min(n, cap) : n;
}

std::vector<LineRange> split_lines(const line_index::LineIndex& index, std::uint64_t from, std::uint64_t to,
                                   std::size_t parts, std::uint64_t min_bytes, std::uint64_t align) {
  to = std::min(to, index.size());
  if (from >= to) return {LineRange{from, std::max(from, to)}};
  const std::uint64_t first = index.offset(from);
  const std::uint64_t last = index.offset(to - 1) + index.length(to - 1);
  const std::uint64_t bytes = last > first ? last - first : 0;
  if (min_bytes == 0) min_bytes = min_part_bytes();
  std::size_t n = std::max<std::size_t>(1, std::min<std::uint64_t>(parts, bytes / std::max<std::uint64_t>(min_bytes, 1)));
  std::vector<LineRange> out;
  std::uint64_t at = from;
  for (std::size_t k = 1; k < n && at < to; ++k) {
    // The first line that starts at or past the k-th share of the bytes.
    const std::uint64_t target = first + bytes / n * k;
    std::uint64_t lo = at + 1, hi = to;
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      if (index.offset(mid) < target) lo = mid + 1;
      else hi = mid;
    }
    if (align > 1) lo = (lo + align - 1) / align * align;
    if (lo >= to) break;
    out.push_back({at, lo});
    at = lo;
  }
  out.push_back({at, to});
  return out;
}

namespace {

// The parts of one call of run_parts: claimed one at a time by the pool's
// threads and by the caller, each marked when it has ended.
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
  // for the caller. The caller may leave as soon as the last part is
  // marked, so nothing touches the call after that.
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

// Threads kept for the life of the process, so that a call costs no thread
// start and each thread keeps its warm allocator caches from call to call.
// They take parts of the calls waiting, oldest first; a caller runs its own
// parts too while none is free, so nested and concurrent calls always end.
class Pool {
 public:
  static Pool& get() {
    static Pool* pool = new Pool;  // never destroyed: its threads live until exit
    return *pool;
  }
  void offer(Call& c) {
    std::lock_guard lock(m_);
    calls_.push_back(&c);
    const std::size_t want = std::min(c.n - 1, thread_count());
    while (threads_ < want) {
      std::thread([this] { serve(); }).detach();
      ++threads_;
      ++idle_;
    }
    if (c.n - 1 >= idle_) cv_.notify_all();
    else
      for (std::size_t i = 1; i < c.n; ++i) cv_.notify_one();
  }
  void withdraw(Call& c) {
    std::lock_guard lock(m_);
    std::erase(calls_, &c);
  }

 private:
  void serve() {
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return !calls_.empty(); });
      Call* c = calls_.front();
      const std::size_t k = c->claim();
      if (k + 1 >= c->n) calls_.pop_front();  // nothing left to claim
      if (k >= c->n) continue;
      --idle_;
      lock.unlock();
      c->run(k);
      lock.lock();
      ++idle_;
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Call*> calls_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

}  // namespace

void run_parts(std::size_t n, const std::function<void(std::size_t)>& work,
               const std::function<void(std::size_t)>& done) {
  if (n == 0) return;
  Call call(n, work);
  if (n > 1) Pool::get().offer(call);
  std::exception_ptr first;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0) {
      call.run(0);
    } else {
      // The caller runs parts no thread has taken yet, then waits for part i.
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
  if (n > 1) Pool::get().withdraw(call);
  if (first) std::rethrow_exception(first);
}

}  // namespace file_model::split_parts
