// The text of one table cell: a result row read through a column's capture
// reference (a group number, a capture name, a scoped name or a bracketed
// list of names to try in order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/model/table_config.hpp"

namespace regex_analysis::tables {

std::string table_cell_display_value(const model::ResultLine& row,
                                     const model::TableColumnSpec& column);

// A column's capture reference read once, for reading many rows: the cell
// it answers is a view into the row (or empty), so the hot loops of sorting,
// filtering and searching copy nothing.
class CellReader {
 public:
  explicit CellReader(std::string_view capture_ref);
  std::string_view read(const model::ResultLine& row) const;

 private:
  std::string ref_;                 // trimmed, leading "$" removed
  bool bracketed_ = false;
  std::vector<std::string> names_;  // of a bracketed list
  std::optional<std::uint64_t> number_;  // value of the part before the first "."
};

// An unsigned decimal number: an optional "+" and ASCII digits, below 2^64.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace regex_analysis::tables
