/*
 * Walks a tree of nodes to learn which variables a branch touches, and hands the result to the
 * layer planner. Both recursive walks carry a set of visited ids, so shared children or cycles do
 * not make them repeat or run forever. The read and write sets of each branch come from the flat
 * id list of the first walk, whereas the activity check walks by itself so it can stop at the
 * first hit.
 */
#include "regex_analysis/engine/tree_analysis.hpp"

#include <unordered_set>

#include "regex_analysis/engine/action_io.hpp"
#include "regex_analysis/expressions/variable_refs.hpp"

namespace regex_analysis::engine {

namespace {
void collect_ids(const model::RegexTree& tree, const std::string& id, std::vector<std::string>& ids,
                 std::unordered_set<std::string>& seen) {
  // The id is added before the lookup, so one that names no node is listed too. That is also why
  // children are checked against `seen` before the call: a visited node would otherwise be listed
  // again.
  ids.push_back(id);
  const model::RegexNode* n = tree.node(id);
  if (!n || !seen.insert(id).second) return;
  for (const auto& c : n->children)
    if (!seen.contains(c)) collect_ids(tree, c, ids, seen);
}

bool subtree_activity(const model::RegexTree& tree, const std::string& id, std::unordered_set<std::string>& seen) {
  const model::RegexNode* n = tree.node(id);
  // An unknown id counts as activity, the cautious answer. A node already visited answers false,
  // since a hit there would have ended the walk.
  if (!n) return true;
  if (!seen.insert(id).second) return false;
  // This cuts off everything below a disabled or non-search node. collect_branch_io differs: it
  // skips only the node itself and still looks at its descendants.
  if (!n->enabled || n->nodeKind != model::NodeKind::search) return false;
  if (!expressions::extract_scoped_var_refs(n->searchPattern).empty() ||
      !expressions::extract_scoped_var_refs(n->replacePattern).empty())
    return true;
  for (const auto& a : n->mappingActions) {
    std::set<std::string> visited;
    if (action_has_var_activity(a, tree.macros, visited)) return true;
  }
  for (const auto& c : n->children)
    if (subtree_activity(tree, c, seen)) return true;
  return false;
}
}  // namespace

void collect_branch_node_ids(const model::RegexTree& tree, const std::string& node_id, std::vector<std::string>& ids) {
  std::unordered_set<std::string> seen;
  collect_ids(tree, node_id, ids, seen);
}

bool subtree_has_var_activity(const model::RegexTree& tree, const std::string& node_id) {
  std::unordered_set<std::string> seen;
  return subtree_activity(tree, node_id, seen);
}

BranchIo collect_branch_io(const model::RegexTree& tree, const std::string& branch_id) {
  BranchIo io;
  // Names that are not global are gathered only because the collector needs somewhere to put them;
  // they are dropped on return.
  std::set<std::string> locals;
  std::vector<std::string> ids;
  collect_branch_node_ids(tree, branch_id, ids);
  for (const auto& id : ids) {
    const model::RegexNode* n = tree.node(id);
    if (!n || !n->enabled || n->nodeKind != model::NodeKind::search) continue;
    for (const auto& [scope, name] : expressions::extract_scoped_var_refs(n->replacePattern))
      (scope == expressions::ScopedVar::Global ? io.reads : locals).insert(name);
    for (const auto& a : n->mappingActions) {
      // Starts empty for each action, so what one action visited does not hide anything from the
      // next.
      std::set<std::string> visited;
      collect_action_io(a, tree.macros, visited, io.reads, io.writes, locals);
    }
  }
  return io;
}

std::expected<Layers, std::string> build_dependency_plan(const model::RegexTree& tree,
                                                         const std::vector<std::string>& branches,
                                                         const expressions::VarMap& user_defaults) {
  std::map<std::string, BranchIo> io;
  // A branch listed twice keeps its first entry, as emplace does not overwrite.
  for (const auto& b : branches) io.emplace(b, collect_branch_io(tree, b));
  return plan_branch_layers(branches, io, user_defaults);
}

}  // namespace regex_analysis::engine
