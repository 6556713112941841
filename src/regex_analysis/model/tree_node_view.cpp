/*
 * Builds a node's view by assigning its settings through the shared base, then adding the computed
 * result fields.
 */
#include "regex_analysis/model/tree_node_view.hpp"

namespace regex_analysis::model {

TreeNodeView TreeNodeView::from(const RegexNode& n, std::uint64_t resultCount) {
  TreeNodeView v;
  static_cast<NodeSettings&>(v) = n;
  v.resultCount = resultCount;
  v.resultsOnDisk = n.spill.has_value();
  return v;
}

}  // namespace regex_analysis::model
