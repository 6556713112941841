// Read/write analysis over a tree: the node ids of a branch, the globals a
// top-level branch reads and assigns, whether a subtree touches variables,
// and the layer plan of a root run.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "regex_analysis/engine/branch_plan.hpp"
#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::engine {

// The branch in pre-order, ids that name no node included (each node once).
void collect_branch_node_ids(const model::RegexTree& tree, const std::string& node_id, std::vector<std::string>& ids);
BranchIo collect_branch_io(const model::RegexTree& tree, const std::string& branch_id);
bool subtree_has_var_activity(const model::RegexTree& tree, const std::string& node_id);
std::expected<Layers, std::string> build_dependency_plan(const model::RegexTree& tree,
                                                         const std::vector<std::string>& branches,
                                                         const expressions::VarMap& user_defaults);

}  // namespace regex_analysis::engine
