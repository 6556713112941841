// The view of one node (`TreeNodeView`): what the interface, the agent
// tools, the filter file and the dirty check see of a node: the node's
// settings plus the computed `resultCount`/`resultsOnDisk`.
#pragma once

#include <cstdint>

#include "regex_analysis/model/regex_node.hpp"

namespace regex_analysis::model {

struct TreeNodeView : NodeSettings {
  std::uint64_t resultCount = 0;
  bool resultsOnDisk = false;

  // Copies every setting of `node`; `resultCount` is the number of its view
  // positions, which the table view decides (see tables/node_results.hpp).
  static TreeNodeView from(const RegexNode& node, std::uint64_t resultCount);
  bool operator==(const TreeNodeView&) const = default;
};

}  // namespace regex_analysis::model
