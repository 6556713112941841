// The plain-text report of one template: the template's tags reduced to
// text first, then the common tokens, result, marker and chart tokens
// expanded as plain text, then the lines tidied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "regex_analysis/reports/token_context.hpp"

namespace regex_analysis::reports {

// What the plain road shows of a marker.
struct PlainMarker {
  std::string description;
  bool node_exists = false;  // the marker's node is in the tree
  bool on_root = false;      // a marker on a line of the log file itself
  std::optional<std::string> line_text;
  std::uint64_t line_index = 0;
  std::optional<std::string> row_text;  // the marked row, when in range
};

// What the plain road shows of a chart node.
struct PlainChartNode {
  std::string summary;
  std::optional<std::string> chart_type;  // display name; none without a chart configuration
};

// The tree as the plain road reads it.
class PlainReportData {
 public:
  virtual ~PlainReportData() = default;
  // The node's results as text (its table, or its rows joined by "\n"), or
  // none when no node has the id.
  virtual std::optional<std::string> results_text(std::string_view node_id) const = 0;
  virtual std::optional<PlainMarker> marker(std::string_view marker_id) const = 0;
  virtual std::optional<PlainChartNode> chart_node(std::string_view node_id) const = 0;
};

// The text box that stands for one chart in a text report.
std::string chart_box_plain(std::string_view node_id, const std::optional<PlainChartNode>& node);

// The text of one marker token.
std::string marker_text_plain(std::string_view marker_id, const std::optional<PlainMarker>& marker);

// Every chart token of the text replaced by its box.
std::string replace_graph_tokens_plain(std::string_view text, const PlainReportData& data);

// The whole plain-text report of a template's HTML.
std::string replace_report_tokens_plain(std::string_view template_html, const ReportTokenContext& ctx,
                                        const PlainReportData& data);

}  // namespace regex_analysis::reports
