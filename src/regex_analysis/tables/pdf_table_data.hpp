// The data of one PDF report table from a node's table view, for the PDF
// builder's coloured table: header texts, the cell texts of every line,
// relative widths and the colours of every cell. It draws nothing itself.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "util/rgb_hex.hpp"

namespace regex_analysis::tables {

// The colours of one cell: its text colour and its background, either absent.
struct PdfCellColours {
  std::optional<util::Rgb8> text;
  std::optional<util::Rgb8> background;
  bool operator==(const PdfCellColours&) const = default;
};

// A plain record, the same shape whatever the node:
// - headers: one text per column;
// - lines: one list per table line in view order, one cell text per header;
// - widths: one width in percent per header (see compute_col_widths_pct);
// - colours: one list per line in line order, one entry per cell. A flat
//   table has an entry for every cell (both colours absent when the cell's
//   capture has no style); a sub-row table has only absent entries.
// A node without table configuration gives four empty lists.
struct PdfTableData {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> lines;
  std::vector<std::uint32_t> widths;
  std::vector<std::vector<std::optional<PdfCellColours>>> colours;
  bool operator==(const PdfTableData&) const = default;
};

// The table of every view row (a spilled node's rows read through its spill
// store page by page; a failed read answers the store's error text).
std::expected<PdfTableData, std::string> collect_table_data_for_pdf(const model::RegexNode& node);

// The style of a capture reference's cell in a row: the row's style under the
// reference (trimmed, leading "$" removed), else under its part before the
// first "."; none when neither exists.
const model::CaptureCellStyle* capture_cell_style(const model::ResultLine& row, std::string_view capture_ref);

}  // namespace regex_analysis::tables
