// A node's table configuration: its columns, the optional view state (sort,
// value and pattern filters, column widths) and the sub-row switch.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace regex_analysis::model {

// How a column sorts and how conditions read numbers.
enum class ColumnSortType : std::uint8_t { string, decimal, float_, hex, binary, scientific };

struct TableColumnSpec {
  std::string header;
  std::string captureRef;
  std::optional<ColumnSortType> sortType;  // absent sorts as "string"
  bool operator==(const TableColumnSpec&) const = default;
};

struct ColumnPatternFilter {
  std::string expression;
  bool operator==(const ColumnPatternFilter&) const = default;
};

struct TableViewState {
  std::optional<std::string> sortColumn;
  bool sortDescending = false;
  std::map<std::string, std::vector<std::string>> columnFilters;
  std::map<std::string, ColumnPatternFilter> columnPatternFilters;
  std::vector<double> columnWidths;

  // No sort column, not descending, no filters and no widths.
  bool is_empty() const {
    return !sortColumn && !sortDescending && columnFilters.empty() &&
           columnPatternFilters.empty() && columnWidths.empty();
  }
  bool operator==(const TableViewState&) const = default;
};

struct TableConfig {
  std::string tableName;
  std::vector<TableColumnSpec> columns;
  std::optional<TableViewState> viewState;
  bool subRowMode = false;
  bool operator==(const TableConfig&) const = default;
};

}  // namespace regex_analysis::model
