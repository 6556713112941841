#include "regex_analysis/model/tree_node_view.hpp"

namespace regex_analysis::model {

TreeNodeView TreeNodeView::from(const RegexNode& n, std::uint64_t resultCount) {
  TreeNodeView v;
  v.id = n.id;
  v.parentId = n.parentId;
  v.summary = n.summary;
  v.searchPattern = n.searchPattern;
  v.extraPatterns = n.extraPatterns;
  v.replacePattern = n.replacePattern;
  v.extraReplacements = n.extraReplacements;
  v.searchType = n.searchType;
  v.nodeKind = n.nodeKind;
  v.resultView = n.resultView;
  v.tableConfig = n.tableConfig;
  v.state = n.state;
  v.resultCount = resultCount;
  v.resultsOnDisk = n.spill.has_value();
  v.children = n.children;
  v.enabled = n.enabled;
  v.captureMaxText = n.captureMaxText;
  v.reportTemplateDoc = n.reportTemplateDoc;
  v.reportGenerated = n.reportGenerated;
  v.reportOutputFormat = n.reportOutputFormat;
  v.pdfPageSize = n.pdfPageSize;
  v.pdfMarginTopMm = n.pdfMarginTopMm;
  v.pdfMarginRightMm = n.pdfMarginRightMm;
  v.pdfMarginBottomMm = n.pdfMarginBottomMm;
  v.pdfMarginLeftMm = n.pdfMarginLeftMm;
  v.pdfLineSpacing = n.pdfLineSpacing;
  v.graphConfig = n.graphConfig;
  v.range = n.range;
  v.window = n.window;
  v.mappingActions = n.mappingActions;
  v.mcpCreated = n.mcpCreated;
  v.llmHistoryPath = n.llmHistoryPath;
  v.context = n.context;
  return v;
}

}  // namespace regex_analysis::model
