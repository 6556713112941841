/*
 * Carries out one run over a tree: it sets up variables, worker count and memory budget, packs
 * them into one environment and then takes one of two paths. A run from a lower node goes straight
 * to execute_node under a log watch, while a run from the root sorts the root's children into
 * dependency layers for run_branch_layers. Both paths share the stats and variables through that
 * environment. A failure on either returns before the assigned globals are written back to the
 * tree.
 */
#include "regex_analysis/engine/executor.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "regex_analysis/engine/executor_log.hpp"
#include "regex_analysis/engine/parallel_scheduler.hpp"
#include "regex_analysis/engine/run_memory.hpp"
#include "regex_analysis/engine/tree_analysis.hpp"
#include "regex_analysis/engine/worker_threads.hpp"
#include "regex_analysis/model/log_watch.hpp"

namespace regex_analysis::engine {

using model::RegexTree;

std::expected<RunStats, std::string> run_from_node(RegexTree& tree, const std::string& node_id, TextBuffer& buffer,
                                                   const std::optional<std::filesystem::path>& file_path,
                                                   const CancelFlag& cancel, const ProgressFn& progress,
                                                   const RunSettings& settings) {
  if (tree.spillConfig && !settings.launch_locks)
    return std::unexpected(std::string("A run that spills needs the launch's lock table"));
  const auto started = std::chrono::steady_clock::now();
  tree.variables.clear();
  expressions::RunVars vars;
  for (const auto& [key, var] : tree.variables.entries()) vars.user_defaults.emplace(key, var.value);
  vars.globals = vars.user_defaults;
  RunStats stats;
  const std::size_t workers = resolve_worker_cap(settings.max_workers, settings.thread_cap);
  // Asking for threads is not enough: without a path, or with a buffer that does not read a file
  // on disk, the flag stays false.
  const bool effective_parallel = settings.parallel && file_path.has_value() && reads_file_on_disk(buffer);
  progress(fmt::format("Preparing run from node '{}'", node_id));

  RunMemory memory(settings.memory_limit != 0 ? settings.memory_limit : default_run_memory());
  NodeRunEnv env{{stats, cancel, progress, settings.result_cap, &memory}, buffer, vars, effective_parallel,
                 workers, settings.on_worker_start, settings.launch_locks, settings.cpu_pool};

  if (node_id != tree.rootId) {
    // The node searches its parent's rows, which may read their lines from
    // a log changed in place since they were found.
    const model::LogWatch watch(tree);
    auto r = execute_node(tree, node_id, env);
    if (!r) return std::unexpected(r.error());
    // Rows found while the log changed cannot be relied on, so this check comes before the cancel
    // state is recorded and its error wins.
    if (auto unchanged = watch.check(); !unchanged) return std::unexpected(unchanged.error());
    if (*r) stats.cancelled = true;
  } else {
    const model::RegexNode* root = tree.node(tree.rootId);
    if (!root) return std::unexpected(std::string("Root node not found"));
    std::vector<std::string> branches;
    for (const auto& child : root->children) {
      const model::RegexNode* n = tree.node(child);
      // A child id without a node is kept, so the planner gets to see it instead of it vanishing
      // here.
      if (!n || (n->enabled && n->nodeKind == model::NodeKind::search)) branches.push_back(child);
    }
    auto layers = build_dependency_plan(tree, branches, vars.user_defaults);
    if (!layers) return std::unexpected(layers.error());
    log_debug("[RA][executor] root run plan layers={} parallelFlag={} maxWorkers={} thread={}", layers->size(),
              effective_parallel, workers, std::this_thread::get_id());
    if (auto r = run_branch_layers(tree, *layers, env); !r) return std::unexpected(r.error());
  }

  for (const auto& [name, value] : vars.assigned_globals) tree.variables.set(name, value);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // A negative span would become a huge number in the unsigned cast, so it counts as 0.
  stats.elapsedMs = elapsed.count() < 0
                        ? 0
                        : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  return stats;
}

}  // namespace regex_analysis::engine
