#include "regex_analysis/tables/parallel_sort.hpp"

#include <algorithm>
#include <queue>

#include "file_model/split_parts.hpp"
#include "regex_analysis/tables/row_parts.hpp"

namespace regex_analysis::tables {

namespace {

std::uint64_t position_of(const KeyPosition& p) { return p.position; }
std::uint64_t position_of(std::uint64_t packed) { return packed & 0xFFFF'FFFFu; }

template <class T>
struct Run {
  typename std::vector<T>::iterator at, end;
};

// Merges sorted runs into `out`, smallest first.
template <class T>
void merge_runs(std::vector<Run<T>> runs, std::uint64_t* out) {
  std::erase_if(runs, [](const Run<T>& r) { return r.at == r.end; });
  if (runs.size() == 1) {
    for (auto it = runs[0].at; it != runs[0].end; ++it) *out++ = position_of(*it);
    return;
  }
  auto later = [](const Run<T>* a, const Run<T>* b) { return *b->at < *a->at; };
  std::priority_queue<Run<T>*, std::vector<Run<T>*>, decltype(later)> heap(later);
  for (auto& r : runs) heap.push(&r);
  while (!heap.empty()) {
    Run<T>* r = heap.top();
    heap.pop();
    *out++ = position_of(*r->at);
    if (++r->at != r->end) heap.push(r);
  }
}

template <class T>
void sort_pairs(std::vector<T>& pairs, std::uint64_t* out) {
  const auto ranges = split_rows(pairs.size(), 1 << 15);
  const auto at = [&](std::uint64_t i) { return pairs.begin() + static_cast<std::ptrdiff_t>(i); };
  for_each_row_range(ranges, [&](std::size_t, RowRange r) { std::sort(at(r.from), at(r.to)); });
  if (ranges.size() == 1) {
    for (const auto& p : pairs) *out++ = position_of(p);
    return;
  }
  // Cut points: evenly spaced pairs of a sample of every run, sorted; the
  // stretch between two cut points is merged from the same stretch of each
  // run. Pairs are unique, so every pair falls in exactly one stretch.
  const std::size_t stretches = ranges.size();
  std::vector<T> sample;
  for (const auto& r : ranges)
    for (std::size_t k = 1; k < stretches; ++k) sample.push_back(*at(r.from + (r.to - r.from) * k / stretches));
  std::sort(sample.begin(), sample.end());
  std::vector<T> cuts;
  for (std::size_t k = 1; k < stretches; ++k) cuts.push_back(sample[sample.size() * k / stretches]);
  // bounds[s][r]: where stretch s starts in run r.
  using Iter = typename std::vector<T>::iterator;
  std::vector<std::vector<Iter>> bounds(stretches + 1, std::vector<Iter>(ranges.size()));
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    bounds[0][r] = at(ranges[r].from);
    bounds[stretches][r] = at(ranges[r].to);
    for (std::size_t s = 1; s < stretches; ++s)
      bounds[s][r] = std::lower_bound(bounds[s - 1][r], at(ranges[r].to), cuts[s - 1]);
  }
  std::vector<std::uint64_t> starts(stretches + 1, 0);
  for (std::size_t s = 0; s < stretches; ++s) {
    std::uint64_t n = 0;
    for (std::size_t r = 0; r < ranges.size(); ++r) n += static_cast<std::uint64_t>(bounds[s + 1][r] - bounds[s][r]);
    starts[s + 1] = starts[s] + n;
  }
  file_model::split_parts::run_parts(
      stretches,
      [&](std::size_t s) {
        std::vector<Run<T>> runs;
        for (std::size_t r = 0; r < ranges.size(); ++r) runs.push_back({bounds[s][r], bounds[s + 1][r]});
        merge_runs(std::move(runs), out + starts[s]);
      },
      [](std::size_t) {});
}

}  // namespace

void parallel_sort_positions(std::vector<KeyPosition>& pairs, std::uint64_t* out) { sort_pairs(pairs, out); }

void parallel_sort_packed(std::vector<std::uint64_t>& packed, std::uint64_t* out) { sort_pairs(packed, out); }

}  // namespace regex_analysis::tables
