#include "regex_analysis/tables/row_parts.hpp"

#include <algorithm>

#include "file_model/split_parts.hpp"

namespace regex_analysis::tables {

std::vector<RowRange> split_rows(std::uint64_t n, std::uint64_t min_rows) {
  const std::uint64_t threads = std::max<std::size_t>(1, file_model::split_parts::thread_count());
  const std::uint64_t parts = std::max<std::uint64_t>(1, std::min(threads, n / std::max<std::uint64_t>(1, min_rows)));
  std::vector<RowRange> out;
  for (std::uint64_t i = 0; i < parts; ++i) out.push_back({n * i / parts, n * (i + 1) / parts});
  return out;
}

void for_each_row_range(const std::vector<RowRange>& ranges,
                        const std::function<void(std::size_t, RowRange)>& work) {
  file_model::split_parts::run_parts(
      ranges.size(), [&](std::size_t i) { work(i, ranges[i]); }, [](std::size_t) {});
}

}  // namespace regex_analysis::tables
