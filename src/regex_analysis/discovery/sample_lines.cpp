// Sampling: slice mode and seeded random mode.
#include "regex_analysis/discovery/sample_lines.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

namespace regex_analysis::discovery::suggest {

// Picks row positions and copies the display text of those rows. A random count of zero selects
// the window mode; any other count selects random mode, which collects draws in an ordered set so
// that rows come out distinct and ascending. With a given seed, the same row count and random
// count yield the same rows.
std::uint32_t SampleRng::next() {
  // Unsigned arithmetic wraps modulo 2^32 here, and the sequence for a seed depends on it.
  a_ += 0x6D2B79F5u;
  const std::uint32_t t = (a_ ^ (a_ >> 15)) * a_;
  const std::uint32_t c = t | 1u;
  const std::uint32_t u = (((((t >> 7) ^ c) * c) | 61u) + c) ^ c;
  return u ^ (u >> 14);
}

std::uint32_t clock_seed() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 42;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return static_cast<std::uint32_t>(ns % 1'000'000'000);
}

std::vector<std::uint64_t> sample_indices(std::uint64_t n, std::uint64_t offset, std::uint64_t limit,
                                          std::uint64_t randomCount, std::optional<std::uint32_t> randomSeed) {
  std::vector<std::uint64_t> out;
  if (randomCount == 0) {
    // With 10 rows, offset 7 and limit 5, this yields rows 7, 8 and 9. A limit of zero means up to
    // the end. Comparing with n - start avoids an overflow of start + take.
    const std::uint64_t start = std::min(offset, n);
    const std::uint64_t take = limit != 0 ? limit : n - start;
    const std::uint64_t end = take > n - start ? n : start + take;
    for (std::uint64_t i = start; i < end; ++i) out.push_back(i);
    return out;
  }
  if (n == 0) return out;
  // Capping the count at n lets the filling loop below finish within the existing rows.
  const std::uint64_t count = std::min(randomCount, n);
  SampleRng rng(randomSeed ? *randomSeed : clock_seed());
  std::set<std::uint64_t> picked;
  const std::uint64_t maxDraws = 200 * count;
  for (std::uint64_t draws = 0; picked.size() < count && draws < maxDraws; ++draws) {
    const double x = (static_cast<double>(rng.next()) * 0x1p-32) * static_cast<double>(n);
    // The minimum keeps the row in range should rounding reach n.
    picked.insert(std::min(static_cast<std::uint64_t>(x), n - 1));
  }
  // If repeated draws used up the allowance, the lowest rows not yet picked fill the gap.
  for (std::uint64_t i = 0; picked.size() < count; ++i) picked.insert(i);
  out.assign(picked.begin(), picked.end());
  return out;
}

std::vector<std::string> sample_lines(const std::vector<model::ResultLine>& lines, std::uint64_t offset,
                                      std::uint64_t limit, std::uint64_t randomCount,
                                      std::optional<std::uint32_t> randomSeed) {
  std::vector<std::string> out;
  for (std::uint64_t i : sample_indices(lines.size(), offset, limit, randomCount, randomSeed))
    out.push_back(lines[i].displayText);
  return out;
}

}  // namespace regex_analysis::discovery::suggest
