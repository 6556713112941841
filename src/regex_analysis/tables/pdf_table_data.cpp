/*
 * Collects a node's configured table as headers, lines of cell texts, cell colours and column
 * widths. One pass over the view rows gathers lines and, for a flat table, the colours from each
 * row's capture styles; widths follow once every line is known. A node without a table
 * configuration gives empty data.
 */
#include "regex_analysis/tables/pdf_table_data.hpp"

#include "regex_analysis/tables/table_layout.hpp"
#include "regex_analysis/tables/table_lines.hpp"
#include "regex_analysis/tables/view_rows.hpp"
#include "util/unicode_space.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

const CaptureCellStyle* capture_cell_style(const ResultLine& row, std::string_view capture_ref) {
  if (row.captureStyles.empty()) return nullptr;
  std::string_view key = util::trim_unicode(capture_ref);
  while (key.starts_with('$')) key.remove_prefix(1);
  // The full reference wins over its part before the dot: "$2.1" looks up "2.1" first, then "2".
  // The pointer returned points into `row` and is valid only as long as that entry.
  if (const auto it = row.captureStyles.find(std::string(key)); it != row.captureStyles.end()) return &it->second;
  const auto it = row.captureStyles.find(std::string(key.substr(0, key.find('.'))));
  return it == row.captureStyles.end() ? nullptr : &it->second;
}

std::expected<PdfTableData, std::string> collect_table_data_for_pdf(const RegexNode& node) {
  PdfTableData out;
  if (!node.tableConfig) return out;
  const TableLines lines = TableLines::of_node(node, node.tableConfig->columns, node.tableConfig->subRowMode);
  out.headers = lines.headers();
  const auto& columns = lines.columns();
  auto read = for_each_view_row(node, [&](const ResultLine& row) {
    lines.lines_of(row, [&](const std::vector<std::string>& cells) { out.lines.push_back(cells); });
    // Sub-row tables take no capture colours; their grid is filled in after the pass.
    if (lines.is_sub_rows()) return;
    std::vector<std::optional<PdfCellColours>> colours;
    colours.reserve(columns.size());
    for (const auto& c : columns) {
      PdfCellColours cell;
      if (const CaptureCellStyle* style = capture_cell_style(row, c.captureRef)) {
        if (style->fgColor) cell.text = util::rgb_from_hex(*style->fgColor);
        if (style->bgColor) cell.background = util::rgb_from_hex(*style->bgColor);
      }
      colours.push_back(cell);
    }
    out.colours.push_back(std::move(colours));
  });
  if (!read) return std::unexpected(read.error());
  // One entry without colours per cell, sized by the first line, keeps `colours` parallel to
  // `lines`.
  if (lines.is_sub_rows() && !out.lines.empty())
    out.colours.assign(out.lines.size(), std::vector<std::optional<PdfCellColours>>(out.lines.front().size()));
  out.widths = compute_col_widths_pct(out.headers, out.lines);
  return out;
}

}  // namespace regex_analysis::tables
