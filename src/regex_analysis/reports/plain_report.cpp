/*
 * Turns templates into plain text by giving the token scanner a callback that looks up each
 * token's id in PlainReportData and formats the answer. An id that finds nothing still yields
 * visible text, such as a "Missing marker" line or a chart box titled with the id, while a token
 * without a usable id stays as written. The full report and the chart-only replacement share the
 * same chart box.
 */
#include "regex_analysis/reports/plain_report.hpp"

#include <fmt/format.h>

#include "regex_analysis/reports/common_tokens.hpp"
#include "regex_analysis/reports/plain_text.hpp"
#include "regex_analysis/reports/pragma_tokens.hpp"

namespace regex_analysis::reports {

namespace {

std::string rule() {
  std::string r;
  for (int i = 0; i < 55; ++i) r += "\u2550";
  return r;
}

}  // namespace

std::string chart_box_plain(std::string_view node_id, const std::optional<PlainChartNode>& node) {
  std::string_view name = node_id;
  std::string_view type = "Chart";
  if (node) {
    // Only the summary's first line is the name; without a line feed, find gives npos and substr
    // keeps it all. The view points into the caller's node, which outlives the format call.
    name = std::string_view(node->summary).substr(0, node->summary.find('\n'));
    if (node->chart_type) type = *node->chart_type;
  }
  const std::string r = rule();
  return fmt::format("\n{}\n Graph: \"{}\"\n Type: {}\n [Graphical output not available in text format]\n{}\n",
                     r, name, type, r);
}

std::string marker_text_plain(std::string_view marker_id, const std::optional<PlainMarker>& m) {
  if (!m) return fmt::format("Missing marker: {}", marker_id);
  if (!m->node_exists) return fmt::format("Missing marker node for {}", marker_id);
  if (m->on_root) {
    if (m->line_text) return fmt::format("{}\n{}", m->description, *m->line_text);
    return fmt::format("{} (Root line {})", m->description, m->line_index + 1);
  }
  if (m->row_text) return fmt::format("{}\n{}", m->description, *m->row_text);
  return fmt::format("Marker {} out of range.", marker_id);
}

std::string replace_graph_tokens_plain(std::string_view text, const PlainReportData& data) {
  return replace_pragma_tokens(text, [&](const PragmaToken& t) -> std::optional<std::string> {
    // Result and marker tokens get no answer here, so they remain in the text.
    if (t.kind != PragmaKind::Graph || t.target() == nullptr) return std::nullopt;
    return chart_box_plain(*t.target(), data.chart_node(*t.target()));
  });
}

std::string replace_report_tokens_plain(std::string_view template_html, const ReportTokenContext& ctx,
                                        const PlainReportData& data) {
  // Only the template's own tags are removed; what the tokens insert is
  // never read as HTML.
  std::string text = replace_common_tokens(template_html_to_plain(template_html), ctx, false);
  text = replace_pragma_tokens(text, [&](const PragmaToken& t) -> std::optional<std::string> {
    const std::string* id = t.target();
    if (id == nullptr) return std::nullopt;
    switch (t.kind) {
      case PragmaKind::SearchResults:
        if (auto r = data.results_text(*id)) return r;
        return fmt::format("Missing search node: {}", *id);
      case PragmaKind::Marker:
        return marker_text_plain(*id, data.marker(*id));
      case PragmaKind::Graph:
        return chart_box_plain(*id, data.chart_node(*id));
    }
    return std::nullopt;
  });
  return tidy_plain_lines(text);
}

}  // namespace regex_analysis::reports
