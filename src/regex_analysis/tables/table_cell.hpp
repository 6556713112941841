// The text of one table cell: a result row read through a column's capture
// reference (a group number, a capture name, a scoped name or a bracketed
// list of names to try in order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/node_rows.hpp"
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
  // The group a row without scoped captures answers (0: its display text).
  std::uint64_t group() const { return number_.value_or(0); }

 private:
  std::string ref_;                 // trimmed, leading "$" removed
  bool bracketed_ = false;
  std::vector<std::string> names_;  // of a bracketed list
  std::optional<std::uint64_t> number_;  // value of the part before the first "."
};

// A column's cells read from a store by storage position: a row without
// scoped captures gives its group's text alone, others are read whole.
// Each answer stays valid until the next read.
// Readers of several columns that read a row's cells one after another may
// share one cursor into the log (`shared`, which must outlive them), so that
// the log's bytes are read once for all of them; each answer is then valid
// until the next read by any of them.
class StoreCellReader {
 public:
  StoreCellReader(const model::NodeRows& rows, std::string_view capture_ref, model::LogCursor* shared = nullptr)
      : rows_(rows), cell_(capture_ref), rows_read_(rows), shared_(shared) {}
  std::string_view read(std::size_t i) {
    if (const auto text = rows_.group_text(i, cell_.group(), shared_ ? *shared_ : cursor_, scratch_)) return *text;
    return cell_.read(rows_read_(i));
  }

 private:
  const model::NodeRows& rows_;
  CellReader cell_;
  model::RowReader rows_read_;
  model::LogCursor cursor_;
  model::LogCursor* shared_;
  std::string scratch_;
};

// An unsigned decimal number: an optional "+" and ASCII digits, below 2^64.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace regex_analysis::tables
