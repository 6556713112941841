// The order in which a node's views show its rows: value and pattern
// filters and a stable typed sort over the in-memory rows, the spill
// handle's order for spilled rows, and the node's cache of that order.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/model/table_config.hpp"

namespace regex_analysis::tables {

// Sorts `positions` (storage positions into `rows`) by the column's typed
// keys; equal keys keep the smaller position first, in both directions.
void sort_indices_by_column(std::vector<std::uint64_t>& positions,
                            const std::vector<model::ResultLine>& rows,
                            const model::TableColumnSpec& column, bool descending);
void sort_indices_by_column(std::vector<std::uint64_t>& positions, const model::NodeRows& rows,
                            const model::TableColumnSpec& column, bool descending);

model::ViewOrder compute_table_storage_indices_uncached(const model::RegexNode& node);

// The node's view order, shared; cached per node for table views of rows in
// memory, keyed by everything the order depends on.
std::shared_ptr<const model::ViewOrder> table_view_order(const model::RegexNode& node);

// The same, or "Search error: {}" with the engine's text when it gave up
// on a cell of a pattern filter (a match with no exact fallback), which the
// unchecked forms above take as no match.
std::expected<std::shared_ptr<const model::ViewOrder>, std::string> checked_table_view_order(
    const model::RegexNode& node);

// Whether the view of rows in memory shows them in storage order, all of
// them, whatever its order would hold: no table view state, or one without
// filters and sort.
bool view_is_storage_order(const model::RegexNode& node);

// Whether the view of rows in memory shows every row in storage order: at
// once when no filter or sort applies, else as its order has it (filters
// that pass every row, a sort that keeps them where they are).
bool view_shows_rows_as_stored(const model::RegexNode& node);

// A private copy of `table_view_order`.
model::ViewOrder compute_table_storage_indices(const model::RegexNode& node);

}  // namespace regex_analysis::tables
