/*
 * Cuts a row count into contiguous ranges, at most one per thread, and runs a callback on each,
 * passing the range's index so results can be kept in row order.
 */
#include "regex_analysis/tables/row_parts.hpp"

#include <algorithm>
#include <atomic>

#include "file_model/split_parts.hpp"

namespace regex_analysis::tables {

namespace {
std::atomic<std::uint64_t> g_min_rows{kMinRangeRows};
}

void set_min_range_rows(std::uint64_t rows) { g_min_rows.store(std::max<std::uint64_t>(rows, 1)); }
std::uint64_t min_range_rows() { return g_min_rows.load(); }

std::vector<RowRange> split_rows(std::uint64_t n, std::uint64_t min_rows) {
  const std::uint64_t threads = std::max<std::size_t>(1, file_model::split_parts::thread_count());
  // Rounds down, so fewer than twice `min_rows` rows stay in one range; zero rows still give one
  // empty range.
  const std::uint64_t parts = std::max<std::uint64_t>(1, std::min(threads, n / std::max<std::uint64_t>(1, min_rows)));
  std::vector<RowRange> out;
  out.reserve(parts);
  // Neighbours share a bound, leaving no gap: 10 rows in 3 parts give 0-3, 3-6, 6-10.
  for (std::uint64_t i = 0; i < parts; ++i) out.push_back({n * i / parts, n * (i + 1) / parts});
  return out;
}

void run_row_parts(std::size_t n, const std::function<void(std::size_t)>& work) {
  // A single part runs directly on the calling thread.
  if (n == 1) return work(0);
  file_model::split_parts::run_parts(n, work, [](std::size_t) {});
}

void for_each_row_range(const std::vector<RowRange>& ranges,
                        const std::function<void(std::size_t, RowRange)>& work) {
  run_row_parts(ranges.size(), [&](std::size_t i) { work(i, ranges[i]); });
}

}  // namespace regex_analysis::tables
