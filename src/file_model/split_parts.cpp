#include "file_model/split_parts.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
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
  std::size_t n = std::max(1u, std::thread::hardware_concurrency());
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

void run_parts(std::size_t n, const std::function<void(std::size_t)>& work,
               const std::function<void(std::size_t)>& done) {
  // A part that throws (out of memory) is rethrown on the caller's thread
  // once every thread has been joined.
  std::vector<std::exception_ptr> failed(n);
  auto guarded = [&](std::size_t i) {
    try {
      work(i);
    } catch (...) {
      failed[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n > 0 ? n - 1 : 0);
  for (std::size_t i = 1; i < n; ++i) threads.emplace_back(guarded, i);
  std::exception_ptr first;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0) guarded(0);
    else threads[i - 1].join();
    if (failed[i] && !first) first = failed[i];
    if (!first) done(i);
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace file_model::split_parts
