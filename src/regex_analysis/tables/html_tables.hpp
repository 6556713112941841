// A node's table as one self-contained HTML fragment (an outer div holding
// the table, its column widths, header and body) for report pages and
// exported documents: the flat table and the sub-row table.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/tables/table_lines.hpp"
#include "regex_analysis/tables/text_blocks.hpp"

namespace regex_analysis::tables {

// One line per row at `positions` (positions past the rows in memory are
// skipped) over `columns` as given.
std::expected<std::string, std::string> render_flat_table_html(
    const model::RegexNode& node, const std::vector<std::uint64_t>& positions,
    const std::vector<model::TableColumnSpec>& columns);

// The sub-row table of every view row over the configured `columns`, with
// `style` (CSS declarations, HTML-escaped so that it cannot leave the
// attribute) added to the table's own style; without a
// usable range column, the flat table of the expanded columns in the default
// style.
std::expected<std::string, std::string> render_table_sub_rows_html_styled(
    const model::RegexNode& node, const std::vector<model::TableColumnSpec>& columns,
    const std::optional<std::string>& style);
// The same fragment appended to `out` as it is written.
std::expected<void, std::string> write_table_sub_rows_html_styled(const model::RegexNode& node,
                                                                  const std::vector<model::TableColumnSpec>& columns,
                                                                  const std::optional<std::string>& style,
                                                                  TextBlocks& out);

// The fragment of any table lines, measured in one pass and written in a
// second; `table_style` is the whole style attribute of the table element.
std::expected<std::string, std::string> render_table_html(const model::RegexNode& node,
                                                          const TableLines& lines,
                                                          const std::vector<std::uint64_t>* positions,
                                                          const std::string& table_style);
std::expected<void, std::string> write_table_html(const model::RegexNode& node, const TableLines& lines,
                                                  const std::vector<std::uint64_t>* positions,
                                                  const std::string& table_style, TextBlocks& out);

}  // namespace regex_analysis::tables
