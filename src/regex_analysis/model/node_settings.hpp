// The settings of an analysis-tree node as its view shows them: patterns,
// kind, result view, table, chart and report settings, range, window,
// context, actions, and the state and capture maxima of its last run. The
// node and its view both are these settings plus their own members, so a
// setting is declared here once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/graph_config.hpp"
#include "regex_analysis/model/mapping_action.hpp"
#include "regex_analysis/model/node_types.hpp"
#include "regex_analysis/model/table_config.hpp"

namespace regex_analysis::model {

struct NodeSettings {
  std::string id;
  std::optional<std::string> parentId;
  std::string summary;
  std::string searchPattern;
  std::vector<std::string> extraPatterns;
  std::string replacePattern;
  std::vector<std::string> extraReplacements;
  SearchType searchType = SearchType::pcre2;
  NodeKind nodeKind = NodeKind::search;
  NodeResultView resultView = NodeResultView::text;
  std::optional<TableConfig> tableConfig;
  NodeState state = NodeState::idle;
  std::vector<std::string> children;
  bool enabled = true;
  std::map<std::string, std::string> captureMaxText;
  std::optional<std::string> reportTemplateDoc;
  std::optional<ReportGeneratedState> reportGenerated;
  std::optional<ReportOutputFormat> reportOutputFormat;
  std::optional<std::string> pdfPageSize;
  std::optional<std::uint8_t> pdfMarginTopMm;
  std::optional<std::uint8_t> pdfMarginRightMm;
  std::optional<std::uint8_t> pdfMarginBottomMm;
  std::optional<std::uint8_t> pdfMarginLeftMm;
  std::optional<double> pdfLineSpacing;
  std::optional<GraphConfig> graphConfig;
  std::optional<NodeRange> range;
  std::optional<NodeWindow> window;
  std::optional<NodeContext> context;
  std::vector<MappingAction> mappingActions;
  bool mcpCreated = false;
  std::optional<std::string> llmHistoryPath;

  bool operator==(const NodeSettings&) const = default;
};

}  // namespace regex_analysis::model
