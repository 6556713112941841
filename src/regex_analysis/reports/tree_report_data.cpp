/*
 * Answers the plain-text report's questions by looking up ids in a borrowed tree and marker map.
 * An unknown node or marker id gives an empty optional, while a failed row read is reported within
 * the text or leaves a marker's row text unfilled. The class keeps only references, so tree and
 * markers must outlive it. The free functions help callers find a report's children and prepare
 * its token source.
 */
#include "regex_analysis/reports/tree_report_data.hpp"

#include "regex_analysis/reports/report_rows.hpp"
#include "regex_analysis/reports/table_blocks.hpp"

namespace regex_analysis::reports {

const model::RegexNode* first_child_of_kind(const model::RegexTree& tree, const model::RegexNode& node,
                                            model::NodeKind kind) {
  for (const auto& id : node.children) {
    // A child id that the tree does not know is passed over, and the search goes on with the next
    // one.
    const model::RegexNode* c = tree.node(id);
    if (c != nullptr && c->nodeKind == kind) return c;
  }
  return nullptr;
}

ReportTokenSource token_source_of(const model::RegexTree& tree, const std::optional<std::string>& log_path) {
  ReportTokenSource source;
  source.log_path = log_path;
  source.filter_path = tree.sessionFilePath;
  // Every variable is copied here; make_report_token_context later picks out the global ones by
  // key.
  for (const auto& [key, v] : tree.variables.entries()) source.variables.emplace_back(key, v.value);
  return source;
}

std::string_view chart_type_display_name(model::GraphChartType type) {
  using T = model::GraphChartType;
  switch (type) {
    case T::line: return "Line";
    case T::scatter: return "Scatter";
    case T::bar: return "Bar";
    case T::stackedBar: return "StackedBar";
    case T::histogram: return "Histogram";
    case T::cdf: return "Cdf";
    case T::boxPlot: return "BoxPlot";
    case T::heatmap2D: return "Heatmap2D";
    case T::timeline: return "Timeline";
  }
  // Reached only for a value outside the listed enumerators.
  return "Chart";
}

std::optional<std::string> TreeReportData::results_text(std::string_view node_id) const {
  const model::RegexNode* node = tree_.node(std::string(node_id));
  if (node == nullptr) return std::nullopt;
  if (node->resultView == model::NodeResultView::table) return render_table_results_plain(*node);
  ReportRows rows = read_report_rows(*node, RowOrder::Storage);
  // The lines are views into rows and more, so both must stay alive and unchanged until the join
  // below is done.
  std::vector<std::string_view> lines;
  for (const auto& row : rows.rows) lines.push_back(row.displayText);
  // Built outside the test so that the string outlives the view pushed on the next line; the text
  // is used only when rows are really hidden.
  const std::string more = more_rows_line(rows.total - rows.rows.size());
  if (rows.total > rows.rows.size()) lines.push_back(more);
  if (rows.error) lines.push_back(*rows.error);
  std::string out;
  // The break goes before each line but the first, so the result has no trailing newline and no
  // lines give an empty text.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::optional<PlainMarker> TreeReportData::marker(std::string_view marker_id) const {
  auto it = markers_.find(marker_id);
  if (it == markers_.end()) return std::nullopt;
  const model::MarkerEntry& m = it->second;
  PlainMarker out;
  out.description = m.description;
  out.line_index = m.lineIndex;
  out.line_text = m.lineText;
  const model::RegexNode* node = tree_.node(m.nodeId);
  out.node_exists = node != nullptr;
  // Decided by the id alone, so it is set even when the tree has no such node.
  out.on_root = m.nodeId == "root";
  if (node != nullptr && !out.on_root) {
    auto row = read_stored_row(*node, m.lineIndex);
    // The outer test covers a failed read and the inner one an index past the last row; either way
    // the marker is still returned, with its stored line text.
    if (row && *row) out.row_text = std::move((*row)->displayText);
  }
  return out;
}

std::optional<PlainChartNode> TreeReportData::chart_node(std::string_view node_id) const {
  const model::RegexNode* node = tree_.node(std::string(node_id));
  if (node == nullptr) return std::nullopt;
  PlainChartNode out;
  out.summary = node->summary;
  // Without a graph configuration the type stays unset, but the node's summary is still returned.
  if (node->graphConfig) out.chart_type = std::string(chart_type_display_name(node->graphConfig->chartType));
  return out;
}

}  // namespace regex_analysis::reports
