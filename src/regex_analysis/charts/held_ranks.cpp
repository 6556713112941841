/*
 * Picks the values at given ranks by radix narrowing. Small inputs are copied and selected from
 * directly; larger ones are read in passes, where each unfinished target either gains 16 leading
 * key bits or collects its remaining candidates and finishes. The row parts run side by side and
 * write only their own slots, which are merged after each pass before the targets change.
 */
#include "regex_analysis/charts/held_ranks.hpp"

#include <algorithm>
#include <cstring>

#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/tables/row_parts.hpp"

namespace regex_analysis::charts {

namespace {

constexpr int kDigitBits = 16;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
// Few enough values to copy out and select among.
constexpr std::uint64_t kFew = std::uint64_t{1} << 16;

// The key whose unsigned order is the IEEE total order of the doubles.
std::uint64_t order_key(double v) {
  // Negative values have all bits flipped, so larger magnitudes sort lower; the others only get
  // the top bit set, which puts them above. Thus -0.0 lands directly below +0.0.
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return (u >> 63) ? ~u : (u | (std::uint64_t{1} << 63));
}

double from_key(std::uint64_t k) {
  const std::uint64_t u = (k >> 63) ? (k & ~(std::uint64_t{1} << 63)) : ~k;
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// A wanted rank among the values whose keys start with `prefix` (its
// `fixed` leading bits); `count` values do.
struct Target {
  // Counted within the values that share the prefix, not the whole input, and always below
  // `count`.
  std::uint64_t rank = 0;
  std::uint64_t count = 0;
  std::uint64_t prefix = 0;
  int fixed = 0;
  bool done = false;
  double value = 0;
};

// Nothing fixed means every key matches; it is tested first because a shift by 64 bits is
// undefined.
bool matches(const Target& t, std::uint64_t key) { return t.fixed == 0 || (key >> (64 - t.fixed)) == t.prefix; }

}  // namespace

std::vector<double> select_held_ranks(std::span<const double> values, const std::vector<std::uint64_t>& ranks) {
  const std::uint64_t n = values.size();
  std::vector<double> out;
  if (n <= kFew) {
    std::vector<double> copy(values.begin(), values.end());
    for (const std::uint64_t r : ranks) {
      // Reordering the copy loses no value, so the next rank can select from it again.
      std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(r), copy.end(), total_order_less);
      out.push_back(copy[r]);
    }
    return out;
  }
  std::vector<Target> targets;
  for (const std::uint64_t r : ranks) targets.push_back({r, n});
  const auto parts = tables::split_rows(n);
  for (;;) {
    // Targets whose values all share one key are answered by it; those with
    // few values left collect them; the others count the next digit.
    std::vector<Target*> collect, narrow;
    for (auto& t : targets) {
      if (t.done) continue;
      // Tested before the count, because a value repeated more than kFew times never gets few
      // enough to collect; after four digits its key is fully known.
      if (t.fixed == 64) {
        t.value = from_key(t.prefix);
        t.done = true;
      } else if (t.count <= kFew) {
        collect.push_back(&t);
      } else {
        narrow.push_back(&t);
      }
    }
    if (collect.empty() && narrow.empty()) break;
    // Targets narrowing the same set share one count.
    std::vector<const Target*> sets;
    // Remembers each target's set by index, since the prefixes that formed the sets are
    // overwritten during the merge below.
    std::vector<std::size_t> set_of(narrow.size());
    for (std::size_t i = 0; i < narrow.size(); ++i) {
      std::size_t s = 0;
      while (s < sets.size() && !(sets[s]->fixed == narrow[i]->fixed && sets[s]->prefix == narrow[i]->prefix)) ++s;
      if (s == sets.size()) sets.push_back(narrow[i]);
      set_of[i] = s;
    }
    std::vector<std::vector<std::uint32_t>> counts(parts.size() * sets.size());
    std::vector<std::vector<double>> picked(parts.size() * collect.size());
    tables::run_row_parts(parts.size(), [&](std::size_t p) {
      for (std::size_t s = 0; s < sets.size(); ++s) counts[p * sets.size() + s].assign(kBuckets, 0);
      for (std::uint64_t i = parts[p].from; i < parts[p].to; ++i) {
        const double v = values[i];
        const std::uint64_t key = order_key(v);
        for (std::size_t s = 0; s < sets.size(); ++s) {
          const Target& t = *sets[s];
          // The shift brings the first digit not yet fixed to the bottom: 48 with no bits fixed, 0
          // with 48 fixed.
          if (matches(t, key)) ++counts[p * sets.size() + s][(key >> (64 - t.fixed - kDigitBits)) & (kBuckets - 1)];
        }
        for (std::size_t c = 0; c < collect.size(); ++c)
          if (matches(*collect[c], key)) picked[p * collect.size() + c].push_back(v);
      }
    });
    for (std::size_t c = 0; c < collect.size(); ++c) {
      std::vector<double> few;
      few.reserve(collect[c]->count);
      for (std::size_t p = 0; p < parts.size(); ++p) {
        const auto& part = picked[p * collect.size() + c];
        few.insert(few.end(), part.begin(), part.end());
      }
      Target& t = *collect[c];
      std::nth_element(few.begin(), few.begin() + static_cast<std::ptrdiff_t>(t.rank), few.end(), total_order_less);
      t.value = few[t.rank];
      t.done = true;
    }
    std::vector<std::uint64_t> total(kBuckets);
    for (std::size_t s = 0; s < sets.size(); ++s) {
      std::fill(total.begin(), total.end(), 0);
      for (std::size_t p = 0; p < parts.size(); ++p) {
        const auto& c = counts[p * sets.size() + s];
        for (std::size_t b = 0; b < kBuckets; ++b) total[b] += c[b];
      }
      for (std::size_t i = 0; i < narrow.size(); ++i) {
        if (set_of[i] != s) continue;
        Target& t = *narrow[i];
        // Finds the bucket holding the rank. With totals 3, 5, 4 and rank 6, bucket 0 is passed,
        // bucket 1 is chosen, and the rank becomes 3 among 5 values.
        std::uint64_t below = 0;
        std::size_t b = 0;
        while (below + total[b] <= t.rank) below += total[b++];
        t.prefix = (t.fixed == 0 ? 0 : t.prefix << kDigitBits) | b;
        t.fixed += kDigitBits;
        t.rank -= below;
        t.count = total[b];
      }
    }
  }
  // Targets were never reordered, so the answers line up with `ranks`.
  for (const auto& t : targets) out.push_back(t.value);
  return out;
}

}  // namespace regex_analysis::charts
