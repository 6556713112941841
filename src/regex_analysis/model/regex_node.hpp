// One node of an analysis tree: its settings (patterns, kind, view, table,
// chart and report settings, range, window, context, actions) and its run
// results. Result rows are shared copy-on-write, so copies of a tree cost
// the nodes, not the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/disk_results.hpp"
#include "regex_analysis/model/node_settings.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/result_line.hpp"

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

// The settings, then what a run leaves in the node.
struct RegexNode : NodeSettings {
  // A node with `id` and `parentId` and every other field at its default.
  static RegexNode make(std::string id, std::optional<std::string> parentId);

  // Run results that no view, file or hash contains.
  std::uint64_t resultsVersion = 0;
  std::optional<model::DiskResults> spill;  // present: rows are on disk
  mutable ViewOrderCache viewOrderCache;

  // The rows in memory, in storage order (shared with copies).
  const NodeRows& rows() const;
  // Replaces the rows and raises the results version.
  void set_rows(NodeRows rows);
  void set_rows(const std::vector<ResultLine>& rows) { set_rows(NodeRows::of(rows)); }
  // Empties the rows and raises the results version.
  void clear_rows();
  // Changes the rows as a list (each row read back, the store built anew):
  // for the few small nodes that are edited row by row. Does not raise the
  // results version.
  void edit_rows(const std::function<void(std::vector<ResultLine>&)>& edit);
  // Shares the rows of `other` (a cheap copy), without touching the version.
  void share_rows_from(const RegexNode& other) { rows_ = other.rows_; }
  // Drops the rows without raising the version (used by copies).
  void drop_rows() { rows_.reset(); }

 private:
  std::shared_ptr<const NodeRows> rows_;
};

}  // namespace regex_analysis::model
