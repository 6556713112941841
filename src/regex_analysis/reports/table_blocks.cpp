/*
 * Both output forms build on read_table, which reads the capped rows, expands the configured
 * columns over them and turns every cell into display text. The HTML form then measures column
 * widths from those texts and adds escaping and per-cell colours, while the plain form passes the
 * texts to the fixed-width formatter. Each closes with the count of rows left out and any read
 * error, so a partial table still shows what was read. In sub-row mode neither form uses
 * read_table; the tables' own renderers do the whole job.
 */
#include "regex_analysis/reports/table_blocks.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "regex_analysis/reports/css_colour.hpp"
#include "regex_analysis/reports/html_escape.hpp"
#include "regex_analysis/reports/report_rows.hpp"
#include "regex_analysis/tables/html_tables.hpp"
#include "regex_analysis/tables/plain_tables.hpp"
#include "regex_analysis/tables/range_columns.hpp"
#include "regex_analysis/tables/table_layout.hpp"
#include "regex_analysis/tables/table_cell.hpp"

namespace regex_analysis::reports {

namespace {

constexpr std::string_view kHeaderCellStyle =
    "style=\"word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px solid "
    "#999;background:#f5f5f5;\"";
// Unlike the header style, this holds bare declarations without the attribute around them, and it
// must end in a semicolon because the cell's colour parts are appended straight after it.
constexpr std::string_view kDataCellStyle =
    "word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px solid "
    "#999;vertical-align:top;";

// The table's header texts and cell texts over the shown rows.
struct TableText {
  // headers and each line of cells follow the order of TableRead::columns, and rows[r] is the
  // source row of cells[r], so one pair of indices serves all of them.
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> cells;
  // Borrowed pointers into TableRead::rows; they hold only while that vector is neither resized
  // nor destroyed.
  std::vector<const model::ResultLine*> rows;
};

struct TableRead {
  ReportRows rows;
  std::vector<model::TableColumnSpec> columns;
  TableText text;
};

TableRead read_table(const model::RegexNode& node) {
  TableRead t;
  t.rows = read_report_rows(node, RowOrder::TableView);
  // Expansion sees just the rows that were read, so rows beyond the cap cannot contribute columns.
  // The configuration must be present, since it is dereferenced here without a test.
  t.columns = tables::expand_table_columns(node.tableConfig->columns, t.rows.rows).columns();
  for (const auto& c : t.columns) t.text.headers.push_back(c.header);
  for (const auto& row : t.rows.rows) {
    std::vector<std::string> line;
    line.reserve(t.columns.size());
    for (const auto& c : t.columns) line.push_back(tables::table_cell_display_value(row, c));
    t.text.cells.push_back(std::move(line));
    // Taking the address is sound because t.rows.rows no longer grows at this point.
    t.text.rows.push_back(&row);
  }
  // Returning the local elides or moves it, and a moved vector keeps its buffer, so the row
  // pointers stay valid. A copy of a TableRead would still point into the rows of the original.
  return t;
}

// The cell colours of a capture, as style parts; only CSS colours pass.
std::string cell_colour_parts(const model::ResultLine& row, const model::TableColumnSpec& column) {
  // The reference is reduced to a bare capture name: blanks go from both ends, then leading dollar
  // signs, so " $user " is looked up as "user".
  std::string_view ref = column.captureRef;
  while (!ref.empty() && (ref.front() == ' ' || ref.front() == '\t')) ref.remove_prefix(1);
  while (!ref.empty() && (ref.back() == ' ' || ref.back() == '\t')) ref.remove_suffix(1);
  while (!ref.empty() && ref.front() == '$') ref.remove_prefix(1);
  auto it = row.captureStyles.find(std::string(ref));
  // A dotted reference without styles of its own falls back to the part before the first dot:
  // "user.name" is tried whole, then as "user".
  if (it == row.captureStyles.end()) it = row.captureStyles.find(std::string(ref.substr(0, ref.find('.'))));
  if (it == row.captureStyles.end()) return {};
  std::string parts;
  // Parts are joined by semicolons with none at the end, as in "color:red;background-color:blue";
  // an absent or rejected colour leaves no gap.
  auto add = [&](std::string_view prop, const std::optional<std::string>& colour) {
    if (!colour || !is_css_colour(*colour)) return;
    if (!parts.empty()) parts += ';';
    parts += fmt::format("{}:{}", prop, escape_html(*colour));
  };
  add("color", it->second.fgColor);
  add("background-color", it->second.bgColor);
  return parts;
}

}  // namespace

std::string table_block_html(const model::RegexNode& node, std::string_view block_style) {
  if (node.tableConfig->subRowMode) {
    // An empty block style becomes an absent one, which leaves the choice of style to the sub-row
    // renderer.
    std::optional<std::string> style;
    if (!block_style.empty()) style = std::string(block_style);
    auto html = tables::render_table_sub_rows_html_styled(node, node.tableConfig->columns, style);
    return html ? *html : fmt::format("<p><em>{}</em></p>", escape_html(html.error()));
  }
  TableRead t = read_table(node);
  std::string out = "<div class=\"report-block report-table\"><table ";
  if (block_style.empty()) {
    out += "style=\"table-layout:fixed;width:100%;border-collapse:collapse;font-size:11px;\"";
  } else {
    fmt::format_to(std::back_inserter(out), "style=\"table-layout:fixed;width:100%;border-collapse:collapse;{}\"",
                   block_style);
  }
  out += " border=\"1\" cellspacing=\"0\" cellpadding=\"4\">";
  // Widths are measured on the unescaped texts, so a "<" counts as one character and not as the
  // length of its entity.
  out += tables::colgroup_html(tables::compute_col_widths_pct(t.text.headers, t.text.cells));
  out += "<thead><tr>";
  for (const auto& h : t.text.headers) fmt::format_to(std::back_inserter(out), "<th {}>{}</th>", kHeaderCellStyle, escape_html(h));
  out += "</tr></thead><tbody>";
  for (std::size_t r = 0; r < t.text.cells.size(); ++r) {
    out += "<tr>";
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      std::string colours = cell_colour_parts(*t.text.rows[r], t.columns[c]);
      fmt::format_to(std::back_inserter(out), "<td style=\"{}{}\">{}</td>", kDataCellStyle, colours,
                     escape_html(t.text.cells[r][c]));
    }
    out += "</tr>";
  }
  out += "</tbody></table>";
  // The test also guards the unsigned subtraction. With a total of 12,500 and 10,000 rows shown,
  // the line reports 2,500.
  if (t.rows.total > t.rows.rows.size()) {
    fmt::format_to(std::back_inserter(out), "<p><em>{}</em></p>", more_rows_line(t.rows.total - t.rows.rows.size()));
  }
  if (t.rows.error) fmt::format_to(std::back_inserter(out), "<p><em>{}</em></p>", escape_html(*t.rows.error));
  out += "</div>";
  return out;
}

std::string render_table_results_plain(const model::RegexNode& node) {
  // This form tests for the configuration itself, whereas table_block_html expects its caller to
  // have done so.
  if (!node.tableConfig) return "Missing table configuration.";
  if (node.tableConfig->subRowMode) {
    auto text = tables::render_table_sub_rows_plain(node, *node.tableConfig);
    // A failure comes back as ordinary text, so the caller cannot tell it from a table by type.
    return text ? *text : text.error();
  }
  TableRead t = read_table(node);
  std::string out = tables::format_fixed_width_table(t.text.headers, t.text.cells);
  if (t.rows.total > t.rows.rows.size()) {
    out += '\n';
    out += more_rows_line(t.rows.total - t.rows.rows.size());
  }
  if (t.rows.error) {
    out += '\n';
    out += *t.rows.error;
  }
  return out;
}

}  // namespace regex_analysis::reports
