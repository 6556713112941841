#include "regex_analysis/engine/branch_merge.hpp"

#include <vector>

#include "regex_analysis/engine/tree_analysis.hpp"

namespace regex_analysis::engine {

void merge_branch_output(model::RegexTree& tree, BranchRunOutput output, RunStats& stats, expressions::VarMap& globals,
                         expressions::VarMap& assigned_globals) {
  // The branch as the run's tree knows it; nodes of the worker's copy
  // outside it are ignored.
  std::vector<std::string> ids;
  collect_branch_node_ids(tree, output.branch_id, ids);
  for (const auto& id : ids) {
    model::RegexNode* dst = tree.node(id);
    model::RegexNode* src = output.tree.node(id);
    if (!dst || !src) continue;
    dst->share_rows_from(*src);
    ++dst->resultsVersion;
    dst->captureMaxText = std::move(src->captureMaxText);
    dst->state = src->state;
    // What was derived from the spilled rows (the columns recorded as they
    // were written) goes with the handle; a handle's copy starts without it.
    dst->spill = src->spill;
    if (dst->spill) dst->spill->derived.share_from(src->spill->derived);
    src->spill.reset();
  }

  stats.regexOps += output.stats.regexOps;
  stats.actionOps += output.stats.actionOps;
  stats.totalResults += output.stats.totalResults;
  if (output.stats.cancelled) stats.cancelled = true;
  for (auto& w : output.stats.warnings) stats.warnings.push_back(std::move(w));

  for (auto& [name, value] : output.assigned_globals) {
    globals.insert_or_assign(name, value);
    assigned_globals.insert_or_assign(name, std::move(value));
  }
}

}  // namespace regex_analysis::engine
