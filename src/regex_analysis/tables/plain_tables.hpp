// A node's table as monospace plain text: columns padded to their widest
// cell (in characters), joined by " | ", with a box-drawing rule under the
// header; for plain-text reports and exports.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/tables/table_lines.hpp"
#include "regex_analysis/tables/text_blocks.hpp"

namespace regex_analysis::tables {

// Column widths measured over the header and the lines, then the lines
// written one by one; for tables whose lines are produced twice rather than
// held.
class FixedWidthLayout {
 public:
  explicit FixedWidthLayout(const std::vector<std::string>& headers);
  void measure(const std::vector<std::string>& cells);
  // Takes the widths `other` measured over other lines of the same headers.
  void merge(const FixedWidthLayout& other);
  // The header line and the rule (no line feed after the rule).
  void write_head(std::string& out) const;
  // A line feed, then the padded cells of one line.
  void write_line(std::string& out, const std::vector<std::string>& cells) const;

 private:
  void write_cells(std::string& out, const std::vector<std::string>& cells) const;
  std::vector<std::string> headers_;
  std::vector<std::uint64_t> widths_;
};

// "" without headers; else header line, rule and one line per table line,
// joined by line feeds. Cells are used as they are (no escaping).
std::string format_fixed_width_table(const std::vector<std::string>& headers,
                                     const std::vector<std::vector<std::string>>& lines);

// The plain table of any table lines; "" when they have no column.
std::expected<std::string, std::string> render_plain_table(const model::RegexNode& node,
                                                           const TableLines& lines,
                                                           const std::vector<std::uint64_t>* positions);
// The same table appended to `out` as it is written.
std::expected<void, std::string> write_plain_table(const model::RegexNode& node, const TableLines& lines,
                                                   const std::vector<std::uint64_t>* positions, TextBlocks& out);

// "Missing table configuration." without a table configuration; the sub-row
// table in sub-row mode; else the flat table of the expanded columns.
std::expected<std::string, std::string> render_table_results_plain(const model::RegexNode& node);

// The sub-row table of `config`'s columns over every view row, or the flat
// table of the expanded columns when they have no usable range column.
std::expected<std::string, std::string> render_table_sub_rows_plain(const model::RegexNode& node,
                                                                    const model::TableConfig& config);

}  // namespace regex_analysis::tables
