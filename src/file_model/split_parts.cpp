#include "file_model/split_parts.hpp"

#include <algorithm>
#include <atomic>

#include "util/cpu_pool.hpp"
#include "util/run_parts.hpp"

namespace file_model::split_parts {

namespace {
std::atomic<std::uint64_t> g_min_part_bytes{kMinPartBytes};
}

void set_min_part_bytes(std::uint64_t bytes) { g_min_part_bytes = bytes; }
std::uint64_t min_part_bytes() { return g_min_part_bytes.load(); }

void set_thread_cap(std::optional<std::size_t> cap) {
  util::thread_pool::set_thread_setting(cap ? std::max<std::size_t>(*cap, 1) : 0);
}

std::size_t thread_count() { return util::thread_pool::part_threads(); }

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
  util::thread_pool::run_parts(*util::thread_pool::cpu_pool(), n, work, done);
}

}  // namespace file_model::split_parts
