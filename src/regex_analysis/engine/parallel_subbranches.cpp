/*
 * Splits a parent's children into single runs on the calling thread and groups run on workers,
 * keeping sibling order between them. A group prepares one tree copy in which the parent holds the
 * rows to search, gives each child its own copy of that tree, and merges the results chunk by
 * chunk into the run's tree. An error or a cancel goes straight up, and no later child or chunk is
 * started.
 */
#include "regex_analysis/engine/parallel_subbranches.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "file_model/in_memory_buffer_manager.hpp"
#include "regex_analysis/engine/branch_merge.hpp"
#include "regex_analysis/engine/executor_log.hpp"
#include "regex_analysis/engine/tree_analysis.hpp"
#include "regex_analysis/engine/worker_threads.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view.hpp"

namespace regex_analysis::engine {

using model::RegexNode;
using model::RegexTree;

namespace {

constexpr const char* kSubBranchPanicked = "Sub-branch worker panicked";

// A holder of the group's parent rows: the parent's own list when its view
// shows every row in storage order, else the rows its table view shows (or
// its spilled rows), as a child run on the calling thread searches them.
RegexNode shared_parent_rows(const RegexNode& parent) {
  RegexNode holder;
  if (!parent.spill && parent.nodeKind != model::NodeKind::llmHistory && tables::view_shows_rows_as_stored(parent)) {
    holder.share_rows_from(parent);
    return holder;
  }
  // These rows are built once for the group; the workers then share them instead of each building
  // a list of its own.
  holder.set_rows(tables::parent_results_for_child_search(parent));
  return holder;
}

struct SubBranchInput {
  std::string branch_id;
  RegexTree tree;
  expressions::VarMap globals;
  expressions::VarMap user_defaults;
};

// One child with its subtree on its own thread: an empty buffer (nothing
// below a top-level node reads the log), children in sequence, progress
// discarded.
std::expected<BranchRunOutput, std::string> run_subbranch_worker(SubBranchInput& in, const std::string& file_id,
                                                                 const NodeRunEnv& run) {
  log_debug("[RA][executor] spawned sub-branch worker thread={} root='{}'", std::this_thread::get_id(), in.branch_id);
  auto buffer = file_model::in_memory_buffer_manager::InMemoryBufferManager::from_text(file_id, "(sub-branch)", "");
  RunStats stats;
  expressions::RunVars vars{std::move(in.user_defaults), std::move(in.globals), {}, {}};
  const ProgressFn discard = [](std::string) {};
  // Parallel off and a cap of 1: `run_children` then forms no groups below this child, so a
  // sub-branch worker starts no sub-branch workers of its own.
  NodeRunEnv env{{stats, run.cancel, discard, run.result_cap, run.memory}, buffer, vars, false, 1, run.on_worker_start,
                 run.launch_locks, run.cpu_pool};
  auto r = execute_node(in.tree, in.branch_id, env);
  if (!r) return std::unexpected(r.error());
  if (*r) stats.cancelled = true;
  log_debug("[RA][executor] sub-branch worker done thread={} root='{}' cancelled={} results={}",
            std::this_thread::get_id(), in.branch_id, stats.cancelled, stats.totalResults);
  return BranchRunOutput{in.branch_id, std::move(in.tree), std::move(stats), std::move(vars.assigned_globals)};
}

}  // namespace

std::expected<bool, std::string> run_subbranch_group(RegexTree& tree, const std::string& parent_id,
                                                     const std::vector<std::string>& children, NodeRunEnv& env) {
  log_debug("[RA][executor] spawning {} sub-branches under '{}' (thread={})", children.size(), parent_id,
            std::this_thread::get_id());
  RegexNode* parent = tree.node(parent_id);
  if (!parent) return std::unexpected(fmt::format("Node '{}' not found", parent_id));
  const bool from_memory = !parent->spill;
  // The workers' tree: rows shared copy-on-write, the parent's copy carrying
  // the shared list as plain rows so that its children search it in place.
  RegexTree worker_tree = tree.full_clone();
  {
    RegexNode holder = shared_parent_rows(*parent);
    RegexNode& copy = *worker_tree.node(parent_id);
    copy.share_rows_from(holder);
    // The shared rows are already what the parent's view shows, so the copy drops the spill pair
    // and the table view. The run's own parent keeps both.
    copy.spill.reset();
    copy.resultView = model::NodeResultView::text;
  }
  // The parent's rows are back as they were; a parent in memory counts it as
  // a write of its rows.
  auto put_back = [&] {
    // Called once on each way out below: cancel, failure and normal end. It looks the parent up
    // again, as merges may have written to the tree since `parent` was found.
    if (from_memory) ++tree.node(parent_id)->resultsVersion;
  };

  // With 7 children and a cap of 3 the chunks are [0, 3), [3, 6) and [6, 7). A cap of 0 would
  // never advance, so the caller must see to at least 1.
  for (std::size_t first = 0; first < children.size(); first += env.max_workers) {
    if (is_cancelled(env.cancel)) {
      put_back();
      return true;
    }
    const std::size_t last = std::min(children.size(), first + env.max_workers);
    const std::vector<std::string> ids(children.begin() + static_cast<std::ptrdiff_t>(first),
                                       children.begin() + static_cast<std::ptrdiff_t>(last));
    const std::string file_id = env.buffer.metadata().file_id;
    const expressions::VarMap globals = env.vars.globals;
    const expressions::VarMap user_defaults = env.vars.user_defaults;
    std::vector<SubBranchInput> inputs;
    inputs.reserve(ids.size());
    // Each chunk copies the tree made before the first one, so a child does not see what its
    // siblings in the group produced, even in an earlier chunk.
    for (const auto& id : ids) inputs.push_back(SubBranchInput{id, worker_tree, globals, user_defaults});

    auto answers = run_worker_chunk<BranchRunOutput>(WorkerKind::sub_branch, ids, kSubBranchPanicked,
                                                     env.on_worker_start, env.cpu_pool, [&](std::size_t i) {
                                                       return run_subbranch_worker(inputs[i], file_id, env);
                                                     });
    // One failed child keeps its whole chunk from being merged; chunks merged before it stay in
    // the tree.
    for (auto& a : answers) {
      if (!a) {
        put_back();
        return std::unexpected(std::move(a.error()));
      }
    }
    // Taken in the order of the answers, with no sort by id as for top-level branches.
    for (auto& a : answers) merge_branch_output(tree, std::move(*a), env.stats, env.vars.globals, env.vars.assigned_globals);
  }
  put_back();
  return false;
}

std::expected<bool, std::string> run_children(RegexTree& tree, const std::string& parent_id,
                                              const std::vector<std::string>& children, bool parent_is_top_level,
                                              NodeRunEnv& env) {
  const bool groups_allowed = env.parallel && env.max_workers >= 2 && parent_is_top_level;
  std::size_t i = 0;
  while (i < children.size()) {
    if (groups_allowed && !subtree_has_var_activity(tree, children[i])) {
      // Extends the group up to the next child with variable activity. For A, B, C, D, where only
      // C has some, A and B form a group, C runs on this thread, and D, a stretch of one, does
      // too.
      std::size_t end = i + 1;
      while (end < children.size() && !subtree_has_var_activity(tree, children[end])) ++end;
      if (end - i >= 2) {
        const std::vector<std::string> group(children.begin() + static_cast<std::ptrdiff_t>(i),
                                             children.begin() + static_cast<std::ptrdiff_t>(end));
        auto r = run_subbranch_group(tree, parent_id, group, env);
        if (!r || *r) return r;
        i = end;
        continue;
      }
    }
    // Children with variable activity come here one at a time and share `env.vars`, so each finds
    // the globals that its earlier siblings assigned.
    auto r = execute_node(tree, children[i], env);
    if (!r || *r) return r;
    ++i;
  }
  return false;
}

}  // namespace regex_analysis::engine
