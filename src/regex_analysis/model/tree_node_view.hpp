// The view of one node (`TreeNodeView`): what the interface, the agent
// tools, the filter file and the dirty check see of a node. Its 33 members
// are the node's settings plus the computed `resultCount`/`resultsOnDisk`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"

namespace regex_analysis::model {

struct TreeNodeView {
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
  std::uint64_t resultCount = 0;
  bool resultsOnDisk = false;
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
  std::vector<MappingAction> mappingActions;
  bool mcpCreated = false;
  std::optional<std::string> llmHistoryPath;
  std::optional<NodeContext> context;

  // Copies every setting of `node`; `resultCount` is the number of its view
  // positions, which the table view decides (see tables/node_results.hpp).
  static TreeNodeView from(const RegexNode& node, std::uint64_t resultCount);
  bool operator==(const TreeNodeView&) const = default;
};

}  // namespace regex_analysis::model
