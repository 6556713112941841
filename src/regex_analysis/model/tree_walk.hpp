// Walking a subtree of the analysis tree by its children lists, each node
// visited once, so that a damaged tree can neither loop nor recurse deeply.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "regex_analysis/model/ordered_map.hpp"
#include "regex_analysis/model/regex_node.hpp"

namespace regex_analysis::model {

// The ids of `start` and its descendants in pre-order (a node before its
// children, children in list order); ids that name no node are skipped,
// `start` included.
inline std::vector<std::string> subtree_preorder(const OrderedMap<RegexNode>& nodes,
                                                 const std::string& start) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  std::vector<std::string> stack{start};
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    const RegexNode* n = nodes.find(id);
    if (!n || !seen.insert(id).second) continue;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
    out.push_back(std::move(id));
  }
  return out;
}

}  // namespace regex_analysis::model
