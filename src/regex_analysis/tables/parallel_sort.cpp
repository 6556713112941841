#include "regex_analysis/tables/parallel_sort.hpp"

#include <algorithm>

#include "file_model/split_parts.hpp"
#include "regex_analysis/tables/row_parts.hpp"

namespace regex_analysis::tables {

void parallel_sort(std::vector<KeyPosition>& pairs) {
  const auto ranges = split_rows(pairs.size(), 1 << 15);
  for_each_row_range(ranges, [&](std::size_t, RowRange r) {
    std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(r.from), pairs.begin() + static_cast<std::ptrdiff_t>(r.to));
  });
  if (ranges.size() < 2) return;
  // Run boundaries: run i is [bounds[i], bounds[i + 1]).
  std::vector<std::uint64_t> bounds;
  for (const auto& r : ranges) bounds.push_back(r.from);
  bounds.push_back(pairs.size());
  std::vector<KeyPosition> spare(pairs.size());
  std::vector<KeyPosition>* from = &pairs;
  std::vector<KeyPosition>* to = &spare;
  while (bounds.size() > 2) {
    const std::size_t runs = bounds.size() - 1;
    const std::size_t tasks = (runs + 1) / 2;
    file_model::split_parts::run_parts(
        tasks,
        [&](std::size_t t) {
          const auto at = [](std::vector<KeyPosition>* v, std::uint64_t i) {
            return v->begin() + static_cast<std::ptrdiff_t>(i);
          };
          const std::uint64_t a = bounds[2 * t], b = bounds[std::min(2 * t + 1, runs)],
                              c = bounds[std::min(2 * t + 2, runs)];
          std::merge(at(from, a), at(from, b), at(from, b), at(from, c), at(to, a));
        },
        [](std::size_t) {});
    std::vector<std::uint64_t> next;
    for (std::size_t i = 0; i < bounds.size(); i += 2) next.push_back(bounds[i]);
    if (next.back() != bounds.back()) next.push_back(bounds.back());
    bounds = std::move(next);
    std::swap(from, to);
  }
  if (from != &pairs) pairs.swap(spare);
}

}  // namespace regex_analysis::tables
