/*
 * Turns a range of view positions into storage positions, cutting the range to the view's length
 * first.
 */
#include "regex_analysis/model/disk_results.hpp"

#include <algorithm>
#include <limits>

namespace regex_analysis::model {

std::vector<std::uint64_t> DiskResults::view_indices_for_range(std::uint64_t start,
                                                               std::uint64_t count) const {
  const std::uint64_t len = view_length();
  const std::uint64_t s = std::min(start, len);
  // Compares before adding so that the sum cannot wrap: with start 5, the largest count and length
  // 10, the test holds and the end is 10.
  const std::uint64_t e =
      count > std::numeric_limits<std::uint64_t>::max() - s ? len : std::min(s + count, len);
  std::vector<std::uint64_t> out;
  out.reserve(e - s);
  if (view_order) {
    out.assign(view_order->begin() + static_cast<std::ptrdiff_t>(s),
               view_order->begin() + static_cast<std::ptrdiff_t>(e));
  } else {
    for (std::uint64_t p = s; p < e; ++p) out.push_back(p);
  }
  return out;
}

}  // namespace regex_analysis::model
