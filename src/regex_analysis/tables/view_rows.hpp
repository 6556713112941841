// Reading a node's rows for a table or an export: the rows at chosen storage
// positions, or every row of its view in view order, from memory or from its
// spill files a page at a time, so that memory stays bounded by a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"

namespace regex_analysis::tables {

using RowSink = std::function<void(const model::ResultLine&)>;

// Storage positions read from the spill store at a time.
inline constexpr std::size_t kRowPage = 4096;

// The rows at `positions`, in that order (a position listed twice is read
// twice). Rows in memory skip positions past the rows; a spilled node's
// rows are read through its offset index and a failure answers the store's
// error text.
std::expected<void, std::string> for_each_row_at(const model::RegexNode& node,
                                                 const std::vector<std::uint64_t>& positions,
                                                 const RowSink& sink);

// Every row of the node's view in view order: the table view order of rows
// in memory, and for spilled rows the handle's view order (file order, read
// straight through the rows file, when it has none).
std::expected<void, std::string> for_each_view_row(const model::RegexNode& node, const RowSink& sink);

}  // namespace regex_analysis::tables
