// The lines of a node's table as every table builder (HTML, plain text, PDF
// data) lays them out: a flat table, one line per row over the expanded
// columns, or a sub-row table, one line per number of the range column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/tables/range_columns.hpp"
#include "regex_analysis/tables/table_cell.hpp"

namespace regex_analysis::tables {

// One line's cells, in header order; valid during the call.
using LineSink = std::function<void(const std::vector<std::string>&)>;

class TableLines {
 public:
  // One line per row over `columns` as given.
  static TableLines flat(std::vector<model::TableColumnSpec> columns);
  // The sub-row table of the configured columns; none when they have no
  // range column or its reference does not parse.
  static std::optional<TableLines> sub_rows(const std::vector<model::TableColumnSpec>& columns);
  // What the node's table shows: the sub-row table when asked for and
  // possible, else the flat table of the columns expanded over the node's
  // rows in memory.
  static TableLines of_node(const model::RegexNode& node,
                            const std::vector<model::TableColumnSpec>& columns, bool sub_row_mode);

  const std::vector<std::string>& headers() const { return headers_; }
  bool is_sub_rows() const { return range_.has_value(); }
  const std::vector<model::TableColumnSpec>& columns() const { return columns_; }

  // Calls `sink` with each line that `row` gives, in order.
  void lines_of(const model::ResultLine& row, const LineSink& sink) const;

  // The lines of the rows at `positions` (every view row when absent), in
  // order; a failed read of spilled rows answers the store's error text.
  std::expected<void, std::string> for_each_line(const model::RegexNode& node,
                                                 const std::vector<std::uint64_t>* positions,
                                                 const LineSink& sink) const;

 private:
  std::vector<model::TableColumnSpec> columns_;
  std::vector<std::string> headers_;
  std::vector<CellReader> readers_;  // of a flat table
  std::optional<RangeSpec> range_;
  std::size_t range_pos_ = 0;
  mutable std::vector<std::string> cells_;
};

}  // namespace regex_analysis::tables
