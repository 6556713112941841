#include "regex_analysis/reports/table_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "regex_analysis/reports/css_colour.hpp"
#include "regex_analysis/reports/html_escape.hpp"
#include "regex_analysis/reports/report_rows.hpp"
#include "regex_analysis/tables/range_columns.hpp"
#include "regex_analysis/tables/table_cell.hpp"

namespace regex_analysis::reports {

namespace {

constexpr std::string_view kHeaderCellStyle =
    "style=\"word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px solid "
    "#999;background:#f5f5f5;\"";
constexpr std::string_view kDataCellStyle =
    "word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px solid "
    "#999;vertical-align:top;";

std::size_t char_count(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The table's header texts and cell texts over the shown rows.
struct TableText {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> cells;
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
  t.columns = tables::expand_table_columns(node.tableConfig->columns, t.rows.rows).columns();
  for (const auto& c : t.columns) t.text.headers.push_back(c.header);
  for (const auto& row : t.rows.rows) {
    std::vector<std::string> line;
    line.reserve(t.columns.size());
    for (const auto& c : t.columns) line.push_back(tables::table_cell_display_value(row, c));
    t.text.cells.push_back(std::move(line));
    t.text.rows.push_back(&row);
  }
  return t;
}

// The cell colours of a capture, as style parts; only CSS colours pass.
std::string cell_colour_parts(const model::ResultLine& row, const model::TableColumnSpec& column) {
  std::string_view ref = column.captureRef;
  while (!ref.empty() && (ref.front() == ' ' || ref.front() == '\t')) ref.remove_prefix(1);
  while (!ref.empty() && (ref.back() == ' ' || ref.back() == '\t')) ref.remove_suffix(1);
  while (!ref.empty() && ref.front() == '$') ref.remove_prefix(1);
  auto it = row.captureStyles.find(std::string(ref));
  if (it == row.captureStyles.end()) it = row.captureStyles.find(std::string(ref.substr(0, ref.find('.'))));
  if (it == row.captureStyles.end()) return {};
  std::string parts;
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

std::vector<std::uint32_t> compute_col_widths_pct(const std::vector<std::string>& headers,
                                                  const std::vector<std::vector<std::string>>& rows) {
  if (headers.empty()) return {};
  std::vector<double> weights;
  for (std::size_t c = 0; c < headers.size(); ++c) {
    std::size_t longest = std::min<std::size_t>(char_count(headers[c]), 80);
    for (const auto& row : rows) {
      if (c < row.size()) longest = std::max(longest, std::min<std::size_t>(char_count(row[c]), 80));
    }
    weights.push_back(std::sqrt(static_cast<double>(std::max<std::size_t>(longest, 1))));
  }
  double sum = 0;
  for (double w : weights) sum += w;
  std::vector<std::uint32_t> out;
  std::int64_t used = 0;
  for (double w : weights) {
    auto pct = static_cast<std::uint32_t>(w / sum * 100.0);
    pct = std::max<std::uint32_t>(pct, 5);
    out.push_back(pct);
    used += pct;
  }
  const std::int64_t last = static_cast<std::int64_t>(out.back()) + (100 - used);
  out.back() = static_cast<std::uint32_t>(std::max<std::int64_t>(last, 0));
  return out;
}

std::string colgroup_html(const std::vector<std::uint32_t>& widths) {
  std::string out = "<colgroup>";
  for (auto w : widths) fmt::format_to(std::back_inserter(out), "<col style=\"width:{}%\">", w);
  out += "</colgroup>";
  return out;
}

std::string table_block_html(const model::RegexNode& node, std::string_view block_style) {
  TableRead t = read_table(node);
  std::string out = "<div class=\"report-block report-table\"><table ";
  if (block_style.empty()) {
    out += "style=\"table-layout:fixed;width:100%;border-collapse:collapse;font-size:11px;\"";
  } else {
    fmt::format_to(std::back_inserter(out), "style=\"table-layout:fixed;width:100%;border-collapse:collapse;{}\"",
                   block_style);
  }
  out += " border=\"1\" cellspacing=\"0\" cellpadding=\"4\">";
  out += colgroup_html(compute_col_widths_pct(t.text.headers, t.text.cells));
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
  if (t.rows.total > t.rows.rows.size()) {
    fmt::format_to(std::back_inserter(out), "<p><em>{}</em></p>", more_rows_line(t.rows.total - t.rows.rows.size()));
  }
  if (t.rows.error) fmt::format_to(std::back_inserter(out), "<p><em>{}</em></p>", escape_html(*t.rows.error));
  out += "</div>";
  return out;
}

std::string render_table_results_plain(const model::RegexNode& node) {
  if (!node.tableConfig) return "Missing table configuration.";
  TableRead t = read_table(node);
  const std::size_t n = t.text.headers.size();
  std::vector<std::size_t> width(n, 0);
  for (std::size_t c = 0; c < n; ++c) {
    width[c] = char_count(t.text.headers[c]);
    for (const auto& row : t.text.cells) width[c] = std::max(width[c], char_count(row[c]));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t c = 0; c < n; ++c) {
      if (c > 0) out += " | ";
      out += cells[c];
      out.append(width[c] - char_count(cells[c]), ' ');
    }
    return out;
  };
  std::string out = line(t.text.headers);
  out += '\n';
  for (std::size_t c = 0; c < n; ++c) {
    if (c > 0) out += "\u2500\u253c\u2500";
    for (std::size_t i = 0; i < width[c]; ++i) out += "\u2500";
  }
  for (const auto& row : t.text.cells) {
    out += '\n';
    out += line(row);
  }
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
