/*
 * Turns a node's rows into table lines and hands them to a sink one at a time. A table is built
 * either flat, one line per row read through one reader per column, or as sub-rows, where a range
 * column can spread a row over several lines; whether range_ is set decides which way lines_of
 * takes.
 */
#include "regex_analysis/tables/table_lines.hpp"

#include "regex_analysis/tables/table_layout.hpp"
#include "regex_analysis/tables/view_rows.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

// Headers and readers are added in column order, since lines_of pairs them by index.
TableLines TableLines::flat(std::vector<TableColumnSpec> columns) {
  TableLines t;
  t.columns_ = std::move(columns);
  for (const auto& c : t.columns_) {
    t.headers_.push_back(c.header);
    t.readers_.emplace_back(c.captureRef);
  }
  return t;
}

std::optional<TableLines> TableLines::sub_rows(const std::vector<TableColumnSpec>& columns) {
  const auto pos = range_column_position(columns);
  if (!pos) return std::nullopt;
  auto range = parse_range_spec(columns[*pos].captureRef);
  if (!range) return std::nullopt;
  TableLines t;
  t.columns_ = columns;
  t.range_pos_ = *pos;
  t.headers_ = sub_row_headers_ordered(columns, *pos, range->parts, parse_header_template(columns[*pos].header));
  // Moved only now, because the headers above still read the range's parts.
  t.range_ = std::move(range);
  return t;
}

TableLines TableLines::of_node(const RegexNode& node, const std::vector<TableColumnSpec>& columns,
                               bool sub_row_mode) {
  // Without a usable range column, sub-row mode falls back to the flat table.
  if (sub_row_mode)
    if (auto t = sub_rows(columns)) return std::move(*t);
  return flat(expand_stored_columns(columns, node.rows()).columns());
}

void TableLines::lines_of(const ResultLine& row, const LineSink& sink) const {
  if (range_) {
    for (const auto& sub : sub_row_numbers(row, *range_))
      sink(sub_row_cells_ordered(columns_, range_pos_, range_->parts, row, sub.n, sub.continuation));
    return;
  }
  // The cells_ buffer is refilled for each flat row, even though the method is const, so two
  // threads must not share one table.
  cells_.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) cells_[i].assign(readers_[i].read(row));
  sink(cells_);
}

std::expected<void, std::string> TableLines::for_each_line(const RegexNode& node,
                                                           const std::vector<std::uint64_t>* positions,
                                                           const LineSink& sink) const {
  const RowSink each = [&](const ResultLine& row) { lines_of(row, sink); };
  // Null positions mean the node's whole view.
  return positions ? for_each_row_at(node, *positions, each) : for_each_view_row(node, each);
}

}  // namespace regex_analysis::tables
