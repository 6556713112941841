// Exact order statistics of values held in memory, on all cores and without
// sorting or copying them: each wanted rank is narrowed to the values that
// share ever more leading bits of their IEEE total-order key, and the few
// left are selected among.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace regex_analysis::charts {

// The values at the 0-based `ranks` (each below values.size()) of the
// ascending IEEE total order of `values`, which is left as it is.
std::vector<double> select_held_ranks(std::span<const double> values, const std::vector<std::uint64_t>& ranks);

}  // namespace regex_analysis::charts
