// Selection of exact ranks by repeated bucket narrowing.
#include "regex_analysis/charts/rank_select.hpp"

#include <algorithm>
#include <cstring>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_values.hpp"

namespace regex_analysis::charts {

namespace {

constexpr std::uint64_t kGrid = 4096;
constexpr int kMaxLevels = 12;

// One narrowing: values whose bucket of (lo, width) is `bucket`. Buckets are
// a monotone function of the value, so a bucket holds a contiguous run of
// the sorted values.
struct Level {
  double lo, width;
  std::uint64_t bucket;
};

struct Target {
  std::uint64_t rank;   // within the values that pass every level
  std::uint64_t count;  // values that pass every level
  std::vector<Level> levels;
  bool done = false;
  double value = 0;
  // The walk in progress: a grid over the next level, or the values kept.
  bool collect = false;
  Level next{};
  std::vector<std::uint64_t> grid;
  std::vector<double> kept;
  double min = 0, max = 0;
  bool any = false;
};

bool passes(const Target& t, double v) {
  for (const auto& l : t.levels) {
    if (bin_of(v, l.lo, l.width, kGrid) != l.bucket) return false;
  }
  return true;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

std::vector<double> select_ranks(const ValueWalk& walk, std::uint64_t m, double lo, double hi,
                                 const std::vector<std::uint64_t>& ranks, std::uint64_t cap,
                                 const ValueVisitor& first) {
  std::vector<Target> targets;
  for (auto r : ranks) targets.push_back({r, m, {}});
  for (bool first_walk = true;; first_walk = false) {
    bool active = false;
    for (auto& t : targets) {
      if (t.done) continue;
      active = true;
      t.collect = t.count <= cap || static_cast<int>(t.levels.size()) >= kMaxLevels;
      t.any = false;
      t.kept.clear();
      t.grid.clear();
      if (!t.collect) {
        if (t.levels.empty()) {
          t.next = {lo, (hi - lo) / static_cast<double>(kGrid), 0};
        } else {
          const Level& l = t.levels.back();
          t.next = {l.lo + static_cast<double>(l.bucket) * l.width, l.width / static_cast<double>(kGrid), 0};
        }
        t.grid.assign(kGrid, 0);
      }
    }
    if (!active && !first_walk) break;
    const bool ok = walk([&](double v) {
      if (first_walk) first(v);
      for (auto& t : targets) {
        if (t.done || !passes(t, v)) continue;
        if (t.collect) {
          t.kept.push_back(v);
          continue;
        }
        if (!t.any || total_order_less(v, t.min)) t.min = v;
        if (!t.any || total_order_less(t.max, v)) t.max = v;
        t.any = true;
        ++t.grid[bin_of(v, t.next.lo, t.next.width, kGrid)];
      }
    });
    if (!ok) return {};
    if (!active) break;
    for (auto& t : targets) {
      if (t.done) continue;
      if (t.collect) {
        if (t.kept.empty() || t.rank >= t.kept.size()) return {};  // the walks disagreed
        std::nth_element(t.kept.begin(), t.kept.begin() + static_cast<std::ptrdiff_t>(t.rank), t.kept.end(),
                         total_order_less);
        t.value = t.kept[t.rank];
        t.done = true;
        std::vector<double>().swap(t.kept);
        continue;
      }
      if (!t.any) return {};
      if (same_bits(t.min, t.max)) {  // every candidate is the one value
        t.value = t.min;
        t.done = true;
        continue;
      }
      std::uint64_t below = 0, j = 0;
      while (j + 1 < kGrid && below + t.grid[j] <= t.rank) below += t.grid[j++];
      t.next.bucket = j;
      t.levels.push_back(t.next);
      t.rank -= below;
      t.count = t.grid[j];
      std::vector<std::uint64_t>().swap(t.grid);
    }
  }
  std::vector<double> out;
  for (const auto& t : targets) out.push_back(t.value);
  return out;
}

}  // namespace regex_analysis::charts
