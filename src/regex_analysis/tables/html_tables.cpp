/*
 * Turns a node's rows into one HTML table, going over them twice: the first pass measures the
 * cells for the column widths, the second writes them. Both passes must see the same lines, since
 * the colgroup precedes the body and is not revised afterwards. Text gathers in a `TextBlocks`
 * that the caller supplies, or in a local one whose content is handed back as a single string.
 */
#include "regex_analysis/tables/html_tables.hpp"

#include <fmt/format.h>

#include "regex_analysis/tables/table_layout.hpp"
#include "util/html_escape.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

// Ends in a semicolon so that a caller's own declarations can follow it directly.
constexpr std::string_view kTableBase = "table-layout:fixed;width:100%;border-collapse:collapse;";
constexpr std::string_view kDefaultTableStyle =
    "style=\"table-layout:fixed;width:100%;border-collapse:collapse;font-size:11px;\"";
constexpr std::string_view kHeaderCellStyle =
    "style=\"word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px "
    "solid #999;background:#f5f5f5;\"";
constexpr std::string_view kDataCellStyle =
    "style=\"word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px "
    "solid #999;vertical-align:top;\"";

}  // namespace

// `table_style` goes into the tag as it stands, so it must be a whole style attribute with its
// value already escaped.
std::expected<void, std::string> write_table_html(const RegexNode& node, const TableLines& lines,
                                                  const std::vector<std::uint64_t>* positions,
                                                  const std::string& table_style, TextBlocks& out) {
  ColumnWidthMeter meter(lines.headers());
  auto measured = lines.for_each_line(node, positions, [&](const std::vector<std::string>& cells) { meter.add(cells); });
  // Nothing has been written yet, so a failure here leaves `out` as it was.
  if (!measured) return measured;

  std::string& o = out.buffer();
  fmt::format_to(std::back_inserter(o),
                 "<div class=\"report-block report-table\"><table {} border=\"1\" cellspacing=\"0\" cellpadding=\"4\">",
                 table_style);
  o += colgroup_html(meter.percent());
  o += "<thead><tr>";
  for (const auto& h : lines.headers()) fmt::format_to(std::back_inserter(o), "<th {}>{}</th>", kHeaderCellStyle, util::escape_html(h));
  o += "</tr></thead><tbody>";
  auto written = lines.for_each_line(node, positions, [&](const std::vector<std::string>& cells) {
    // Asked for anew on each row, after the flush that ended the row before.
    std::string& b = out.buffer();
    b += "<tr>";
    for (const auto& c : cells) fmt::format_to(std::back_inserter(b), "<td {}>{}</td>", kDataCellStyle, util::escape_html(c));
    b += "</tr>";
    out.flush_if_full();
  });
  // By now `out` holds the table's opening and perhaps some rows, so its text is incomplete after
  // a failure.
  if (!written) return written;
  out.buffer() += "</tbody></table></div>";
  return {};
}

std::expected<std::string, std::string> render_table_html(const RegexNode& node, const TableLines& lines,
                                                          const std::vector<std::uint64_t>* positions,
                                                          const std::string& table_style) {
  TextBlocks out;
  if (auto written = write_table_html(node, lines, positions, table_style, out); !written)
    return std::unexpected(written.error());
  return out.take();
}

std::expected<std::string, std::string> render_flat_table_html(const RegexNode& node,
                                                               const std::vector<std::uint64_t>& positions,
                                                               const std::vector<TableColumnSpec>& columns) {
  return render_table_html(node, TableLines::flat(columns), &positions, std::string(kDefaultTableStyle));
}

std::expected<void, std::string> write_table_sub_rows_html_styled(const RegexNode& node,
                                                                  const std::vector<TableColumnSpec>& columns,
                                                                  const std::optional<std::string>& style,
                                                                  TextBlocks& out) {
  auto sub = TableLines::sub_rows(columns);
  // When no sub-row layout results, the table is flat, over columns expanded from the node's rows,
  // and `style` is ignored.
  if (!sub)
    return write_table_html(node, TableLines::flat(expand_stored_columns(columns, node.rows()).columns()), nullptr,
                            std::string(kDefaultTableStyle), out);
  // A given style drops the default's 11px font size: `color:red` yields the base declarations
  // followed by `color:red`. An empty string still counts as given and leaves the base alone.
  const std::string table_style =
      style ? fmt::format("style=\"{}{}\"", kTableBase, util::escape_html(*style)) : std::string(kDefaultTableStyle);
  return write_table_html(node, *sub, nullptr, table_style, out);
}

std::expected<std::string, std::string> render_table_sub_rows_html_styled(
    const RegexNode& node, const std::vector<TableColumnSpec>& columns, const std::optional<std::string>& style) {
  TextBlocks out;
  if (auto written = write_table_sub_rows_html_styled(node, columns, style, out); !written)
    return std::unexpected(written.error());
  return out.take();
}

}  // namespace regex_analysis::tables
