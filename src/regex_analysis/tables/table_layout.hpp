// The pieces every table that leaves the application is built from: the
// sub-row model of a range column (one result row as several table lines),
// the cell text of an export column, relative column widths in percent, and
// the CSV, colgroup and HTML document wrappers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/model/table_config.hpp"
#include "regex_analysis/tables/range_columns.hpp"

namespace regex_analysis::tables {

using RangeItems = std::vector<std::pair<std::string, std::string>>;  // (prefix, suffix)

// The first column whose capture reference, as stored, starts with "[" and
// holds " .. "; later ones of that form are ordinary columns.
std::optional<std::size_t> range_column_position(const std::vector<model::TableColumnSpec>& columns);

// The largest N in 1..max_n for which some prefix N suffix (suffixes in
// turn) names a scoped capture with a non-empty value; 0 when none does.
std::uint64_t sub_row_max_n(const model::ResultLine& row, std::string_view prefix,
                            const std::vector<std::string>& suffixes, std::uint64_t max_n);

struct SubRow {
  std::uint64_t n = 0;
  bool continuation = false;  // above 1: the ordinary cells stay empty
  bool operator==(const SubRow&) const = default;
};

// The numbers a row's lines stand for, in increasing order: from the range's
// first number up to the row's highest number with data (at least 1), where
// numbers from 2 on need data of their own.
std::vector<SubRow> sub_row_numbers(const model::ResultLine& row, const RangeSpec& range);

// The headers of a sub-row table: the range column gives one header per
// item (from the template, else "Field {}" by position), the other columns
// their own.
std::vector<std::string> sub_row_headers_ordered(const std::vector<model::TableColumnSpec>& columns,
                                                 std::size_t range_pos, const RangeItems& items,
                                                 const std::optional<std::vector<std::string>>& header_template);

// The cells of one sub-row line, in header order.
std::vector<std::string> sub_row_cells_ordered(const std::vector<model::TableColumnSpec>& columns,
                                               std::size_t range_pos, const RangeItems& items,
                                               const model::ResultLine& row, std::uint64_t n,
                                               bool continuation);

// The cell a table column with this capture reference shows for the row.
std::string capture_value_for_col(const model::ResultLine& row, std::string_view capture_ref);

// Column widths in percent from the character counts (capped at 80) of the
// headers and every line's cells: weights are square roots, each width at
// least 5, the last column evening the sum out toward 100.
class ColumnWidthMeter {
 public:
  explicit ColumnWidthMeter(const std::vector<std::string>& headers);
  template <class Cells>
  void add(const Cells& cells) {
    const std::size_t n = std::min<std::size_t>(cells.size(), longest_.size());
    for (std::size_t i = 0; i < n; ++i) measure(i, cells[i]);
  }
  std::vector<std::uint32_t> percent() const;

 private:
  void measure(std::size_t column, std::string_view cell);
  std::vector<std::uint64_t> longest_;
};

std::vector<std::uint32_t> compute_col_widths_pct(const std::vector<std::string>& headers,
                                                  const std::vector<std::vector<std::string>>& rows);

// Quoted (quotes doubled) when the text holds a double quote, a comma, a
// line feed or a carriage return.
std::string csv_escape(std::string_view text);
// The same, appended to `out`.
void append_csv_field(std::string& out, std::string_view text);

// "<colgroup>" with one "<col style=\"width:{}%\">" per width.
std::string colgroup_html(const std::vector<std::uint32_t>& widths);

// A minimal UTF-8 HTML document: the title escaped, the body as given.
std::string wrap_html_doc(std::string_view title, std::string_view body);

}  // namespace regex_analysis::tables
