// The rows that a report shows of a node: read in the node's table-view
// order or in storage order, from memory or from the node's spill files,
// up to a cap, with the number of rows the node holds in that order.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::reports {

// Most rows that one result token puts into a report; the rest are counted
// in a closing line.
inline constexpr std::uint64_t kReportRowCap = 10'000;

struct ReportRows {
  std::vector<model::ResultLine> rows;  // at most the cap
  std::uint64_t total = 0;              // rows in that order, shown or not
  std::optional<std::string> error;     // the spill files could not be read
};

enum class RowOrder {
  TableView,  // the table view's filters and sort (a spill's view order)
  Storage,    // every row in the order it was stored
};

// Rows whose texts pass the expansion bound throw ReportTooLarge.
ReportRows read_report_rows(const model::RegexNode& node, RowOrder order,
                            std::uint64_t cap = kReportRowCap);

// Rows the node holds, in memory or on disk.
std::uint64_t stored_row_count(const model::RegexNode& node);

// The row at storage position `index`; none past the last row.
std::expected<std::optional<model::ResultLine>, std::string> read_stored_row(
    const model::RegexNode& node, std::uint64_t index);

// The line that closes a capped block: "{} more rows not shown".
std::string more_rows_line(std::uint64_t hidden);

}  // namespace regex_analysis::reports
