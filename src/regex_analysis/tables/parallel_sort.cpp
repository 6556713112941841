#include "regex_analysis/tables/parallel_sort.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <queue>
#include <utility>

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

// The radix sort of packed words. The first pass, on all cores, spreads
// the words into buckets by their top `kTopBits` bits in use, straight
// into the answer's room, keeping their order within each bucket; the
// buckets are then taken by the threads one after another, each sorted
// where it lies. When the words came in ascending positions, a bucket
// needs only a stable sort by the key bits left (its equal keys are in
// position order already); else a bucket already in order is left as it
// is, a small one sorted whole and a large one spread again.
constexpr unsigned kTopBits = 11;
constexpr unsigned kNextBits = 8;
constexpr unsigned kPositionBits = 32;
constexpr std::uint64_t kSmallBucket = 1 << 14;
constexpr std::uint64_t kSmallSort = 1 << 16;

// Spreads a[0, n) into `to` by bits [shift, shift + digit), keeping the
// order within each digit; `starts` gets where each digit's words begin
// (and, last, n).
void spread(const std::uint64_t* a, std::uint64_t* to, std::uint64_t n, unsigned shift, unsigned digit,
            std::uint64_t* starts) {
  const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
  const std::size_t buckets = std::size_t{1} << digit;
  std::fill(starts, starts + buckets + 1, 0);
  for (std::uint64_t i = 0; i < n; ++i) ++starts[((a[i] >> shift) & mask) + 1];
  for (std::size_t b = 1; b <= buckets; ++b) starts[b] += starts[b - 1];
  std::uint64_t at[std::size_t{1} << kTopBits];
  std::copy(starts, starts + buckets, at);
  for (std::uint64_t i = 0; i < n; ++i) to[at[(a[i] >> shift) & mask]++] = a[i];
}

// Sorts a[0, n), whose words are in ascending positions, by their key bits
// below `bits`, keeping the order of equal keys: digit by digit from the
// lowest, through `scratch`.
void sort_keys_stably(std::uint64_t* a, std::uint64_t* scratch, std::uint64_t n, unsigned bits) {
  std::uint64_t starts[(std::size_t{1} << kTopBits) + 1];
  std::uint64_t *from = a, *to = scratch;
  for (unsigned low = kPositionBits; low < bits; low += kTopBits) {
    spread(from, to, n, low, std::min(kTopBits, bits - low), starts);
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

// Sorts a[0, n) in place, `scratch` of the same length free to use; the
// words agree on every bit from `bits` up.
void sort_bucket(std::uint64_t* a, std::uint64_t* scratch, std::uint64_t n, unsigned bits, bool ascending) {
  if (n < 2) return;
  if (ascending) {
    if (bits <= kPositionBits) return;  // one key, its positions in order
    if (n < 64)
      std::sort(a, a + n);
    else
      sort_keys_stably(a, scratch, n, bits);
    return;
  }
  if (std::is_sorted(a, a + n)) return;
  if (n <= kSmallBucket || bits == 0) {
    std::sort(a, a + n);
    return;
  }
  const unsigned digit = std::min(kNextBits, bits);
  const unsigned shift = bits - digit;
  std::uint64_t starts[(1u << kNextBits) + 1];
  spread(a, scratch, n, shift, digit, starts);
  std::copy(scratch, scratch + n, a);
  for (std::size_t b = 0; b < (std::size_t{1} << digit); ++b)
    sort_bucket(a + starts[b], scratch + starts[b], starts[b + 1] - starts[b], shift, false);
}

// The bits the words use, and whether their positions ascend.
struct WordFacts {
  unsigned bits = 0;
  bool ascending = true;
};

WordFacts facts_of(const std::vector<std::uint64_t>& words, const std::vector<RowRange>& ranges) {
  std::vector<std::uint64_t> ors(ranges.size());
  std::vector<std::uint8_t> ascends(ranges.size());
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    std::uint64_t all = 0;
    bool up = true;
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      all |= words[i];
      if (i > 0) up &= position_of(words[i - 1]) < position_of(words[i]);
    }
    ors[part] = all;
    ascends[part] = up;
  });
  WordFacts f;
  std::uint64_t all = 0;
  for (const std::uint64_t o : ors) all |= o;
  f.bits = static_cast<unsigned>(std::bit_width(all));
  f.ascending = std::all_of(ascends.begin(), ascends.end(), [](std::uint8_t u) { return u != 0; });
  return f;
}

// The words spread into `out` by their bits from `shift` up, on all cores,
// each range's words of a bucket after those of the ranges before; answers
// where each bucket starts (and, last, the word count).
std::vector<std::uint64_t> spread_in_parts(const std::vector<std::uint64_t>& words, std::uint64_t* out,
                                           const std::vector<RowRange>& ranges, unsigned shift, std::size_t buckets) {
  // at[part * buckets + b]: words of bucket b in the part, then where the
  // part writes its next word of bucket b.
  std::vector<std::uint64_t> at(ranges.size() * buckets);
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    std::uint64_t* c = at.data() + part * buckets;
    for (std::uint64_t i = r.from; i < r.to; ++i) ++c[words[i] >> shift];
  });
  std::vector<std::uint64_t> starts(buckets + 1);
  std::uint64_t next = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    starts[b] = next;
    for (std::size_t part = 0; part < ranges.size(); ++part) next += std::exchange(at[part * buckets + b], next);
  }
  starts[buckets] = next;
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    std::uint64_t* to = at.data() + part * buckets;
    for (std::uint64_t i = r.from; i < r.to; ++i) out[to[words[i] >> shift]++] = words[i];
  });
  return starts;
}

// The words of `words` sorted into `out`, which then holds the words
// themselves; `words` is the scratch room.
void radix_sort_words(std::vector<std::uint64_t>& words, std::uint64_t* out) {
  const auto ranges = split_rows(words.size());
  const WordFacts facts = facts_of(words, ranges);
  const unsigned digit = std::min(kTopBits, facts.bits);
  const unsigned shift = facts.bits - digit;
  const std::size_t buckets = std::size_t{1} << digit;
  const auto starts = spread_in_parts(words, out, ranges, shift, buckets);
  std::atomic<std::size_t> next{0};
  run_row_parts(ranges.size(), [&](std::size_t) {
    for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < buckets;)
      sort_bucket(out + starts[b], words.data() + starts[b], starts[b + 1] - starts[b], shift, facts.ascending);
  });
}

}  // namespace

void parallel_sort_positions(std::vector<KeyPosition>& pairs, std::uint64_t* out) { sort_pairs(pairs, out); }

void parallel_sort_packed(std::vector<std::uint64_t>& packed, std::uint64_t* out) {
  const std::uint64_t n = packed.size();
  if (n <= kSmallSort) {
    std::sort(packed.begin(), packed.end());
    for (std::uint64_t i = 0; i < n; ++i) out[i] = position_of(packed[i]);
    return;
  }
  radix_sort_words(packed, out);
  for_each_row_range(split_rows(n), [&](std::size_t, RowRange r) {
    for (std::uint64_t i = r.from; i < r.to; ++i) out[i] = position_of(out[i]);
  });
}

}  // namespace regex_analysis::tables
