// What a branch that ran on a worker thread hands back, and the merge that
// folds it into the run: its nodes' rows, states, capture maxima and spill
// handles, its counters and warnings, and the globals it assigned.
#pragma once

#include <string>

#include "regex_analysis/engine/run_stats.hpp"
#include "regex_analysis/expressions/run_vars.hpp"
#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::engine {

struct BranchRunOutput {
  std::string branch_id;
  model::RegexTree tree;
  RunStats stats;
  expressions::VarMap assigned_globals;
};

// Runs on the thread that owns `tree`, `stats` and the maps, after the
// worker has ended. Cannot fail.
void merge_branch_output(model::RegexTree& tree, BranchRunOutput output, RunStats& stats, expressions::VarMap& globals,
                         expressions::VarMap& assigned_globals);

}  // namespace regex_analysis::engine
