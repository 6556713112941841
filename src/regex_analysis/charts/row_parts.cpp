/*
 * Cuts n positions into contiguous ranges, no more of them than there are threads, and runs one
 * job per range. The least range length is a process-wide atomic.
 */
#include "regex_analysis/charts/row_parts.hpp"

#include <algorithm>
#include <atomic>

#include "file_model/split_parts.hpp"

namespace regex_analysis::charts {

namespace {
std::atomic<std::uint64_t> g_min_rows{kMinPartRows};
}

void set_min_part_rows(std::uint64_t rows) { g_min_rows.store(std::max<std::uint64_t>(rows, 1)); }
std::uint64_t min_part_rows() { return g_min_rows.load(); }

std::vector<RowRange> row_parts(std::uint64_t n, bool split) {
  std::uint64_t parts = 1;
  if (split) {
    const std::uint64_t threads = std::max<std::size_t>(file_model::split_parts::thread_count(), 1);
    parts = std::clamp<std::uint64_t>(n / min_part_rows(), 1, threads);
  }
  std::vector<RowRange> out;
  out.reserve(parts);
  // Neighbouring ranges share a bound, so no position is lost or doubled: 10 positions in 3 parts
  // give [0, 3), [3, 6) and [6, 10).
  for (std::uint64_t i = 0; i < parts; ++i) out.push_back({n * i / parts, n * (i + 1) / parts});
  return out;
}

void run_row_parts(std::size_t n, const std::function<void(std::size_t)>& work) {
  // A single part runs on the calling thread.
  if (n == 1) return work(0);
  file_model::split_parts::run_parts(n, work, [](std::size_t) {});
}

}  // namespace regex_analysis::charts
