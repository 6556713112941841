// Exact order statistics of a stream of finite values that can be walked
// again, in memory bounded by a value cap instead of the stream's length:
// each walk narrows every wanted rank to one bucket of a fixed grid until few
// enough values are left to hold and select among.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace regex_analysis::charts {

using ValueVisitor = std::function<void(double)>;
// Walks every value once, in the same order each time; false when the
// values could not be read.
using ValueWalk = std::function<bool(const ValueVisitor&)>;

// The values at the 0-based `ranks` of the ascending order (IEEE total
// order) of the m values that `walk` yields, all between lo and hi.
// `first` sees every value during the first walk. Holds at most `cap`
// values at once. Empty when a walk fails.
std::vector<double> select_ranks(const ValueWalk& walk, std::uint64_t m, double lo, double hi,
                                 const std::vector<std::uint64_t>& ranks, std::uint64_t cap,
                                 const ValueVisitor& first);

}  // namespace regex_analysis::charts
