/*
 * Fills an HTML report template with values, result blocks and marker blocks taken from the
 * analysis tree. replace_report_tokens drives three passes, each over the output of the one
 * before: common tokens, search results, then markers. Each block is complete HTML, with row text,
 * descriptions and ids escaped as they are inserted. Something that cannot be found or read
 * becomes a short message in the report, so the rest is still produced. Graph tokens are not
 * replaced here; extract_graph_node_ids only collects their node ids.
 */
#include "regex_analysis/reports/html_report.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "regex_analysis/reports/common_tokens.hpp"
#include "regex_analysis/reports/css_colour.hpp"
#include "regex_analysis/reports/decorated_spans.hpp"
#include "regex_analysis/reports/html_escape.hpp"
#include "regex_analysis/reports/pragma_tokens.hpp"
#include "regex_analysis/reports/report_rows.hpp"
#include "regex_analysis/reports/table_blocks.hpp"
#include "regex_analysis/tables/table_cell.hpp"

namespace regex_analysis::reports {

namespace {

using model::DecorationRange;

// A font family as CSS writes one: names of letters, digits, blanks, "-",
// "_", "." and quotes, separated by commas. Anything else could leave the
// declaration.
bool is_font_family(std::string_view v) {
  if (v.empty()) return false;
  return std::all_of(v.begin(), v.end(), [](char c) {
    // isalnum is undefined for negative values, hence the cast. Bytes from 0x80 up are accepted so
    // that family names outside ASCII pass.
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == ' ' || c == '-' || c == '_' || c == '.' || c == ',' || c == '\'';
  });
}

std::string text_block_html(const model::RegexNode& node, std::string_view style) {
  ReportRows rows = read_report_rows(node, RowOrder::Storage);
  std::string out = "<div class=\"report-block report-text\"><pre";
  // The style goes into the attribute as it is, so it must already be escaped for double quotes,
  // as results_block_style does.
  if (!style.empty()) fmt::format_to(std::back_inserter(out), " style=\"{}\"", style);
  out += '>';
  for (const auto& row : rows.rows) {
    out += render_decorated_line_html(row);
    out += '\n';
  }
  // The rows read can be fewer than the total; with 1200 in total and 1000 read, the line speaks
  // of 200 more.
  if (rows.total > rows.rows.size()) {
    out += more_rows_line(rows.total - rows.rows.size());
    out += '\n';
  }
  // The error follows the rows that were read, so those still appear.
  if (rows.error) {
    out += escape_html(*rows.error);
    out += '\n';
  }
  out += "</pre></div>";
  return out;
}

std::string results_block(const PragmaToken& t, const model::RegexTree& tree) {
  const std::string* id = t.attr("nodeId");
  // A token without nodeId is looked up under the empty id.
  const std::string node_id = id ? *id : std::string();
  const std::string style = results_block_style(t.attrs);
  const model::RegexNode* node = tree.node(node_id);
  if (node == nullptr) return fmt::format("<p><em>Missing search node: {}</em></p>", escape_html(node_id));
  // The node's own view setting picks the form of the block, not the token. Table view also needs
  // a configuration, which is checked before it is dereferenced.
  if (node->resultView == model::NodeResultView::table) {
    if (!node->tableConfig) return "<p><em>Missing table configuration.</em></p>";
    return table_block_html(*node, style);
  }
  return text_block_html(*node, style);
}

// Tries the marker, then its node, then the line, and each failure has its own message. The
// description is used as soon as both marker and node are found.
std::string marker_block(std::string_view id, const model::RegexTree& tree, const MarkersById& markers) {
  auto it = markers.find(id);
  if (it == markers.end()) {
    return fmt::format("<div class=\"report-block report-marker\"><p><em>Missing marker: {}</em></p></div>",
                       escape_html(id));
  }
  const model::MarkerEntry& m = it->second;
  const model::RegexNode* node = tree.node(m.nodeId);
  if (node == nullptr) {
    return fmt::format("<div class=\"report-block report-marker\"><p><em>Missing marker node for {}.</em></p></div>",
                       escape_html(id));
  }
  auto with_line = [&](std::string_view line) {
    return fmt::format("<div class=\"report-block report-marker\"><p>{}<br/><code>{}</code></p></div>",
                       escape_html(m.description), escape_html(line));
  };
  if (m.nodeId == "root") {
    if (m.lineText) return with_line(*m.lineText);
    return fmt::format("<div class=\"report-block report-marker\"><p>{} (Root line {})</p></div>",
                       escape_html(m.description), m.lineIndex + 1);
  }
  // There are three outcomes: a row, an error from reading, or a successful read with no row at
  // that index. The order of the tests matters, as `*row` may only be used once `row` holds a
  // value.
  auto row = read_stored_row(*node, m.lineIndex);
  if (row && *row) return with_line((*row)->displayText);
  if (!row) {
    return fmt::format("<div class=\"report-block report-marker\"><p><em>{}</em></p></div>", escape_html(row.error()));
  }
  return fmt::format("<div class=\"report-block report-marker\"><p><em>Marker {} out of range.</em></p></div>",
                     escape_html(id));
}

}  // namespace

// An attribute that fails its check is left out without a message, so the other one still applies.
// Size "12" with font "Arial" gives "font-size:12pt;font-family:Arial"; if neither is usable the
// result is empty and the caller writes no style attribute.
std::string results_block_style(const TokenAttrs& attrs) {
  std::string style;
  if (auto it = attrs.find("html_fontsize"); it != attrs.end()) {
    // Requiring a plain number keeps other text out of the declaration, since the size is printed
    // from the parsed value.
    if (auto pt = tables::parse_unsigned_decimal(it->second); pt && *pt <= 0xFFFFFFFFull) {
      style = fmt::format("font-size:{}pt", *pt);
    }
  }
  if (auto it = attrs.find("html_font"); it != attrs.end() && is_font_family(it->second)) {
    if (!style.empty()) style += ';';
    // The check lets quotes through, so the name is still escaped for the style attribute.
    style += fmt::format("font-family:{}", escape_html(it->second));
  }
  return style;
}

std::string render_decorated_line_html(const model::ResultLine& row) {
  const std::string_view text = row.displayText;
  std::string out;
  for (const DecoratedSpan& span : decorated_spans(row)) {
    // Escaping comes after cutting, because span offsets count bytes of the raw text. In "a<b" the
    // "b" is at 2, but escaping first would move it.
    const std::string piece = escape_html(text.substr(span.begin, span.end - span.begin));
    std::vector<std::string> parts;
    if (span.style) {
      const DecorationRange& r = *span.style;
      // A colour that is not valid CSS is dropped on its own; the remaining styles of the span
      // stay.
      if (r.fgColor && is_css_colour(*r.fgColor)) parts.push_back(fmt::format("color:{}", escape_html(*r.fgColor)));
      if (r.bgColor && is_css_colour(*r.bgColor))
        parts.push_back(fmt::format("background-color:{}", escape_html(*r.bgColor)));
      if (r.bold) parts.emplace_back("font-weight:bold");
      if (r.italic) parts.emplace_back("font-style:italic");
      if (r.underline) parts.emplace_back("text-decoration:underline");
    }
    // A span whose styles were all dropped is written like plain text, without an empty span
    // element.
    if (parts.empty()) {
      out += piece;
    } else {
      fmt::format_to(std::back_inserter(out), "<span style=\"{}\">{}</span>", fmt::join(parts, ";"), piece);
    }
  }
  return out;
}

std::vector<std::string> extract_graph_node_ids(std::string_view html) {
  std::vector<std::string> ids;
  for (const PragmaToken& t : find_pragma_tokens(html)) {
    if (t.kind != PragmaKind::Graph) continue;
    std::string_view a = t.attr_text;
    std::size_t i = 0;
    while (i < a.size() && (a[i] == ' ' || a[i] == '\t' || a[i] == '\n' || a[i] == '\r')) ++i;
    // nodeId must be the first attribute and have a blank before it; otherwise the token is
    // skipped.
    if (i == 0 || a.substr(i, 8) != "nodeId=\"") continue;
    std::size_t q = a.find('"', i + 8);
    if (q == std::string_view::npos || q == i + 8) continue;
    // For ` nodeId="node_4"` i is 1 and q is 15, so the id is the 15 - 1 - 8 = 6 characters from
    // offset 9. Ids keep the order of their tokens, and one named twice appears twice.
    ids.emplace_back(a.substr(i + 8, q - i - 8));
  }
  return ids;
}

std::string replace_report_tokens(std::string_view text, const model::RegexTree& tree, const MarkersById& markers,
                                  const ReportTokenContext& ctx) {
  // Runs first, so a variable may supply part of a results or marker token. `true` asks for
  // escaping of the inserted values; the template's own HTML is kept.
  const std::string common = replace_common_tokens(text, ctx, true);
  const std::string with_results = replace_pragma_tokens(common, [&](const PragmaToken& t) -> std::optional<std::string> {
    // Declining the other kinds matters: marker tokens must come through this pass for the next
    // one to find them.
    if (t.kind != PragmaKind::SearchResults) return std::nullopt;
    return results_block(t, tree);
  });
  return replace_pragma_tokens(with_results, [&](const PragmaToken& t) -> std::optional<std::string> {
    // A marker token without a target is declined as well, so marker_block can rely on having an
    // id.
    if (t.kind != PragmaKind::Marker || t.target() == nullptr) return std::nullopt;
    return marker_block(*t.target(), tree, markers);
  });
}

}  // namespace regex_analysis::reports
