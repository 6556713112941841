// A node's table as a report shows it: the column widths by content, the
// column group, the HTML table block and the fixed-width text table, over
// the rows of the table view (read through the spill files for a spilled
// node) up to the report's row cap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"

namespace regex_analysis::reports {

// One whole percentage per header: each column weighs the square root of
// its longest text (header and cells, each length capped at 80 characters,
// at least 1); a width is its share of 100, truncated and at least 5, and
// the last column takes what makes the sum 100 (never below 0).
std::vector<std::uint32_t> compute_col_widths_pct(const std::vector<std::string>& headers,
                                                  const std::vector<std::vector<std::string>>& rows);

// "<colgroup>", one `<col style="width:{}%">` per width, "</colgroup>".
std::string colgroup_html(const std::vector<std::uint32_t>& widths);

// The HTML table block of a table node with a table configuration; an
// empty `block_style` keeps the default table style.
std::string table_block_html(const model::RegexNode& node, std::string_view block_style);

// The table as fixed-width text: the header, a rule of "─" with "─┼─" at the
// joints, the rows, cells joined by " | " and padded to their column's
// width; "Missing table configuration." without a configuration.
std::string render_table_results_plain(const model::RegexNode& node);

}  // namespace regex_analysis::reports
