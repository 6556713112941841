// A chart's rows, or the values read from them, cut into contiguous parts of
// about equal length for the cores: each part worked on by its own thread,
// the parts' answers merged by the caller in row order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace regex_analysis::charts {

struct RowRange {
  std::uint64_t from = 0, to = 0;  // positions [from, to)
};

// Below this many rows a part is not worth a thread of its own. Tests lower
// it to split small inputs.
inline constexpr std::uint64_t kMinPartRows = std::uint64_t{1} << 15;
void set_min_part_rows(std::uint64_t rows);
std::uint64_t min_part_rows();

// Positions [0, n) in contiguous ranges, in order: as many as the cores
// allow with at least `min_part_rows()` each, and one when `split` is false;
// always at least one range.
std::vector<RowRange> row_parts(std::uint64_t n, bool split = true);

// Runs work(i) for every part i < n on the cores; returns when all have ended.
void run_row_parts(std::size_t n, const std::function<void(std::size_t)>& work);

}  // namespace regex_analysis::charts
