// A node's table as a report shows it: the HTML table block and the
// fixed-width text table over the rows of the table view (read through the
// spill files for a spilled node) up to the report's row cap; a table in
// sub-row mode is the tables' own sub-row table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"

namespace regex_analysis::reports {

// The HTML table block of a table node with a table configuration; an
// empty `block_style` keeps the default table style. In sub-row mode the
// sub-row table, or the error that kept it from being read.
std::string table_block_html(const model::RegexNode& node, std::string_view block_style);

// The table as fixed-width text (the tables' layout: header, rule, rows,
// cells joined by " | "); "Missing table configuration." without a
// configuration; the sub-row table in sub-row mode.
std::string render_table_results_plain(const model::RegexNode& node);

}  // namespace regex_analysis::reports
