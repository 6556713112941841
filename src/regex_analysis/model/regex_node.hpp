// One node of an analysis tree: its settings (patterns, kind, view, table,
// chart and report settings, range, window, context, actions) and its run
// results. Result rows are shared copy-on-write, so copies of a tree cost
// the nodes, not the rows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/mapping_action.hpp"
#include "regex_analysis/model/graph_config.hpp"
#include "regex_analysis/model/node_types.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/model/table_config.hpp"
#include "regex_analysis/model/disk_results.hpp"

namespace regex_analysis::model {

// A view order: storage positions of a node's rows in display order.
using ViewOrder = std::vector<std::uint64_t>;

// The node's cache of its table view order. A copy starts empty.
struct ViewOrderCache {
  ViewOrderCache() = default;
  ViewOrderCache(const ViewOrderCache&) {}
  ViewOrderCache& operator=(const ViewOrderCache&) { return *this; }

  std::mutex lock;
  std::uint64_t key = 0;
  std::shared_ptr<const ViewOrder> order;  // absent: nothing cached
};

struct RegexNode {
  // A node with `id` and `parentId` and every other field at its default.
  static RegexNode make(std::string id, std::optional<std::string> parentId);

  // Settings (the keys of the node view).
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

  // Run results that no view, file or hash contains.
  std::uint64_t resultsVersion = 0;
  std::optional<model::DiskResults> spill;  // present: rows are on disk
  mutable ViewOrderCache viewOrderCache;

  // The rows in memory, in storage order (shared with copies).
  const std::vector<ResultLine>& rows() const;
  // Replaces the rows and raises the results version.
  void set_rows(std::vector<ResultLine> rows);
  // Empties the rows and raises the results version.
  void clear_rows();
  // Writable rows: unshares them first when a copy still holds them. Does
  // not raise the results version.
  std::vector<ResultLine>& mutable_rows();
  // Shares the rows of `other` (a cheap copy), without touching the version.
  void share_rows_from(const RegexNode& other) { rows_ = other.rows_; }
  // Drops the rows without raising the version (used by copies).
  void drop_rows() { rows_.reset(); }

 private:
  std::shared_ptr<const std::vector<ResultLine>> rows_;
};

}  // namespace regex_analysis::model
