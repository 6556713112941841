// Copies of the analysis tree: the lean copy a parallel worker runs on, and
// copies of one node's subtree with fresh ids.
#include <unordered_set>

#include <fmt/format.h>

#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::model {

// Copies the settings and structure of the tree but none of the nodes' rows, capture texts or
// result versions. Node ids stay the same, so a node of the copy can be matched with its source.
RegexTree RegexTree::lean_clone() const {
  RegexTree out;
  out.rootId = rootId;
  out.macros = macros;
  out.regexMacros = regexMacros;
  out.variables = variables;
  out.markers = markers;
  out.sessionId = sessionId;
  out.sessionFilePath = sessionFilePath;
  out.spillConfig = spillConfig;
  // With the counter copied, new ids do not clash with ids in the copy; both trees then hand out
  // the same next id.
  out.idCounter = idCounter;
  // The constructor has already put in a root node; it must go so that only the source's nodes
  // remain.
  out.nodes.clear();
  out.nodes.reserve(nodes.size());
  for (const auto& [id, n] : nodes) {
    RegexNode& c = out.nodes.put(id, n);
    c.drop_rows();
    c.captureMaxText.clear();
    c.resultsVersion = 0;
  }
  return out;
}

namespace {

struct CopyWalk {
  RegexTree& tree;
  std::unordered_set<std::string> visited;

  std::expected<std::string, std::string> copy(const std::string& sourceId,
                                               const std::optional<std::string>& parentId) {
    const RegexNode* src = tree.node(sourceId);
    if (!src) return std::unexpected(fmt::format("Node '{}' not found", sourceId));
    // The set is shared by the whole recursion, so a child listed twice or a cycle ends in an
    // error instead of endless copying.
    if (!visited.insert(sourceId).second)
      return std::unexpected(
          fmt::format("Cannot copy node '{}': it is listed more than once in the subtree", sourceId));
    RegexNode c = *src;
    // The node and its child list are copied here because storing new nodes may move the old ones;
    // src is not read after the put below.
    const std::vector<std::string> sourceChildren = src->children;
    // Ids are drawn in walk order. With the counter at 5, a node with one action and one child
    // becomes node_5, its action act_6 and the child node_7.
    std::string newId = tree.next_id("node_");
    c.id = newId;
    c.parentId = parentId;
    c.children.clear();
    c.clear_rows();
    c.state = NodeState::idle;
    c.spill.reset();
    for (auto& a : c.mappingActions) a.id = tree.next_id("act_");
    tree.nodes.put(newId, std::move(c));
    for (const auto& child : sourceChildren) {
      auto r = copy(child, newId);
      if (!r) return r;
      // The new parent is looked up again for each child, since the recursive call has added nodes
      // meanwhile.
      tree.node(newId)->children.push_back(*r);
    }
    return newId;
  }
};

}  // namespace

// Sets the parent id of the new top node but does not list it under that parent; the caller does
// that.
std::expected<std::string, std::string> RegexTree::clone_subtree_into(
    const std::string& sourceId, const std::optional<std::string>& parentId) {
  CopyWalk walk{*this, {}};
  return walk.copy(sourceId, parentId);
}

std::expected<std::string, std::string> RegexTree::copy_subtree_with_summary(
    const std::string& sourceId, const std::string& targetParentId,
    std::optional<std::string> summary) {
  if (sourceId == rootId) return std::unexpected(std::string("Cannot copy root node"));
  if (!node(targetParentId))
    return std::unexpected(fmt::format("Target parent node '{}' not found", targetParentId));
  auto top = clone_subtree_into(sourceId, targetParentId);
  if (!top) return top;
  if (summary) node(*top)->summary = std::move(*summary);
  // Linked only after the walk is complete, so a copy placed inside its own source does not
  // contain itself.
  node(targetParentId)->children.push_back(*top);
  return top;
}

}  // namespace regex_analysis::model
