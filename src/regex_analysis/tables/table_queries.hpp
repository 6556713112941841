// Read-only queries over a node's rows and view order: the distinct cell
// texts of a column for the filter menu, the text searches of the text and
// table views, and the rows a child node, chart or suggestion takes from
// its parent.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "util/json_reader.hpp"

namespace regex_analysis::tables {

struct ColumnFilterDistinctSnapshot {
  bool highCardinality = false;
  std::vector<std::string> values;  // ascending byte order
  bool operator==(const ColumnFilterDistinctSnapshot&) const = default;
};

// {"highCardinality": …, "values": […]}
util::json::Json to_json(const ColumnFilterDistinctSnapshot& snapshot);

// The distinct cell texts of a column over every stored row (the read of a
// spilled node's rows stops at the eleventh distinct text; a failed read
// answers the store's error text).
std::expected<ColumnFilterDistinctSnapshot, std::string> table_column_distinct_for_filter_ui(
    const model::RegexNode& node, std::string_view column_header);

// Positions of the text view whose display texts contain `query`; a spilled
// node whose rows cannot be read answers the store's error text.
std::expected<std::vector<std::uint64_t>, std::string> result_text_search_line_indices(
    const model::RegexNode& node, std::string_view query, bool case_insensitive);

// View positions of the table view whose cells contain `query`; a spilled
// node whose rows cannot be read answers the store's error text.
std::expected<std::vector<std::uint64_t>, std::string> table_view_text_search_row_indices(
    const model::RegexNode& node, std::string_view query, bool case_insensitive);

std::vector<model::ResultLine> parent_results_for_child_search(const model::RegexNode& parent);

// The Unicode lower-case mapping of a whole text.
std::string unicode_lowercase(std::string_view text);

}  // namespace regex_analysis::tables
