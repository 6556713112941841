// Work over a node's rows on all cores: the storage positions cut into
// contiguous ranges of about equal rows, one per thread of the process's
// part threads, each range worked on by its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace regex_analysis::tables {

struct RowRange {
  std::uint64_t from = 0, to = 0;  // positions [from, to)
};

// Below this many rows a range is not worth a thread of its own. Tests
// lower it to cut small inputs many times.
inline constexpr std::uint64_t kMinRangeRows = std::uint64_t{1} << 16;
void set_min_range_rows(std::uint64_t rows);
std::uint64_t min_range_rows();

// Lowers the range size to `rows` while it lives (tests).
struct ScopedMinRangeRows {
  explicit ScopedMinRangeRows(std::uint64_t rows) { set_min_range_rows(rows); }
  ~ScopedMinRangeRows() { set_min_range_rows(kMinRangeRows); }
  ScopedMinRangeRows(const ScopedMinRangeRows&) = delete;
  ScopedMinRangeRows& operator=(const ScopedMinRangeRows&) = delete;
};

// [0, n) in ranges of at least `min_rows` each (but for the only one), at
// most one per part thread; always at least one range.
std::vector<RowRange> split_rows(std::uint64_t n, std::uint64_t min_rows = min_range_rows());

// Runs work(i) for every i < n on the part threads (on this one when n is
// 1); returns when all have ended (the first exception is thrown again here).
void run_row_parts(std::size_t n, const std::function<void(std::size_t)>& work);

// Runs work(i, range i) for every range, as run_row_parts does.
void for_each_row_range(const std::vector<RowRange>& ranges,
                        const std::function<void(std::size_t, RowRange)>& work);

}  // namespace regex_analysis::tables
