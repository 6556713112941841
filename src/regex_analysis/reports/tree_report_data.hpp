// The analysis tree as the plain-text road reads it: a node's results as
// text (its table, or its rows one a line, through the spill files for a
// spilled node), markers with their marked rows, and chart nodes.
#pragma once

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/reports/markers.hpp"
#include "regex_analysis/reports/plain_report.hpp"
#include "regex_analysis/reports/token_context.hpp"

namespace regex_analysis::reports {

class TreeReportData final : public PlainReportData {
 public:
  TreeReportData(const model::RegexTree& tree, const MarkersById& markers) : tree_(tree), markers_(markers) {}
  std::optional<std::string> results_text(std::string_view node_id) const override;
  std::optional<PlainMarker> marker(std::string_view marker_id) const override;
  std::optional<PlainChartNode> chart_node(std::string_view node_id) const override;

 private:
  const model::RegexTree& tree_;
  const MarkersById& markers_;
};

// The first child of `node`, in child order, that exists and has `kind`
// (a report's template or generated child), or null.
const model::RegexNode* first_child_of_kind(const model::RegexTree& tree, const model::RegexNode& node,
                                            model::NodeKind kind);

// What the token context of a report over `tree` is built from.
ReportTokenSource token_source_of(const model::RegexTree& tree, const std::optional<std::string>& log_path);

// "Line", "Scatter", "Bar", "StackedBar", "Histogram", "Cdf", "BoxPlot",
// "Heatmap2D" or "Timeline".
std::string_view chart_type_display_name(model::GraphChartType type);

}  // namespace regex_analysis::reports
