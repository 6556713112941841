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

// [0, n) in ranges of at least `min_rows` each (but for the only one), at
// most one per part thread; always at least one range.
std::vector<RowRange> split_rows(std::uint64_t n, std::uint64_t min_rows = 1 << 16);

// Runs work(i, range i) for every range, in parallel; returns when all
// have ended (the first exception of a range is thrown again here).
void for_each_row_range(const std::vector<RowRange>& ranges,
                        const std::function<void(std::size_t, RowRange)>& work);

}  // namespace regex_analysis::tables
