/*
 * Loads up to cap result rows of a node, from memory or from its spill files, and reports the
 * total beside them so that a caller can tell how many were left out. Storage order takes rows as
 * stored; the other order follows the table view. Each path feeds a running sum of displayText
 * sizes to check_report_size, which bounds the report. Failed spill reads are returned in the
 * error field.
 */
#include "regex_analysis/reports/report_rows.hpp"

#include <fmt/format.h>

#include "regex_analysis/reports/expansion_bound.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/table_view.hpp"

namespace regex_analysis::reports {

namespace {

// The first `cap` records of a rows file, in file order.
ReportRows read_spill_file_order(const model::DiskResults& spill, std::uint64_t cap) {
  ReportRows out;
  out.total = spill.total_rows;
  // A cap of 0 must end here, because the callback below stores a row before it compares the count
  // with the cap.
  if (cap == 0 || spill.total_rows == 0) return out;
  auto fd = spill::open_rows(spill.rows_file);
  if (!fd) {
    out.error = fd.error();
    return out;
  }
  std::size_t bytes = 0;
  auto read = spill::for_each_row(std::move(*fd), [&](model::ResultLine&& row) {
    check_report_size(bytes += row.displayText.size());
    out.rows.push_back(std::move(row));
    return out.rows.size() < cap;
  });
  // Rows read before the failure stay in the result beside the error.
  if (!read) out.error = read.error();
  return out;
}

ReportRows read_spill(const model::DiskResults& spill, RowOrder order, std::uint64_t cap) {
  // Without a view order, file order serves for both.
  if (order == RowOrder::Storage || !spill.view_order) return read_spill_file_order(spill, cap);
  ReportRows out;
  out.total = spill.view_length();
  auto rows = spill::read_rows(spill.rows_file, spill.index_file, spill.view_indices_for_range(0, cap));
  if (!rows) {
    out.error = rows.error();
    return out;
  }
  out.rows = std::move(*rows);
  std::size_t bytes = 0;
  for (const auto& row : out.rows) check_report_size(bytes += row.displayText.size());
  return out;
}

}  // namespace

ReportRows read_report_rows(const model::RegexNode& node, RowOrder order, std::uint64_t cap) {
  if (node.spill) return read_spill(*node.spill, order, cap);
  const auto& rows = node.rows();
  ReportRows out;
  if (order == RowOrder::Storage) {
    out.total = rows.size();
    const std::uint64_t n = std::min<std::uint64_t>(cap, rows.size());
    out.rows.reserve(n);
    model::RowReader read(rows);
    std::size_t bytes = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      out.rows.push_back(read(i));
      check_report_size(bytes += out.rows.back().displayText.size());
    }
    return out;
  }
  auto view = tables::table_view_order(node);
  std::size_t bytes = 0;
  for (std::uint64_t p : *view) {
    // Positions outside the stored rows are neither returned nor counted, and counting goes on
    // past the cap: with 3 rows, a view of 2, 5, 0 and a cap of 1, one row is returned and total
    // is 2.
    if (p >= rows.size()) continue;
    ++out.total;
    if (out.rows.size() < cap) {
      out.rows.push_back(rows[p]);
      check_report_size(bytes += out.rows.back().displayText.size());
    }
  }
  return out;
}

std::uint64_t stored_row_count(const model::RegexNode& node) {
  // For a spilled node this counts the whole file, not the rows of its view.
  return node.spill ? node.spill->total_rows : node.rows().size();
}

std::expected<std::optional<model::ResultLine>, std::string> read_stored_row(const model::RegexNode& node,
                                                                             std::uint64_t index) {
  // An index past the end is an empty answer, not an error; the test also guards the direct access
  // below.
  if (index >= stored_row_count(node)) return std::optional<model::ResultLine>{};
  if (!node.spill) return std::optional<model::ResultLine>{node.rows()[index]};
  auto rows = spill::read_rows(node.spill->rows_file, node.spill->index_file, {index});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<model::ResultLine>{};
  return std::optional<model::ResultLine>{std::move(rows->front())};
}

std::string more_rows_line(std::uint64_t hidden) { return fmt::format("{} more rows not shown", hidden); }

}  // namespace regex_analysis::reports
