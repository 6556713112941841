// The highest number of a range column's family of scoped captures that the
// rows actually hold, climbing one number at a time from 1, so the table
// view can show as many levels as there are data for.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"

namespace regex_analysis::tables {

// Most numbers the search tries, whatever the caller states.
inline constexpr std::uint64_t kRangeMaxNCap = 10000;

// Walks the node's rows in stored order (a spilled node's rows file, page by
// page) while the maximum is below min(max_stated, kRangeMaxNCap); a row
// raises the maximum from max + 1 on while it holds some `prefix` N `suffix`
// name (an empty value counts). A failed read of spilled rows answers the
// store's error text.
std::expected<std::uint64_t, std::string> find_range_column_max_n(
    const model::RegexNode& node, const std::string& prefix,
    const std::vector<std::string>& suffixes, std::uint64_t max_stated);

}  // namespace regex_analysis::tables
