/*
 * Takes the layers in order and runs the branches of each on the calling thread or in chunks of
 * workers. Both ways answer alike: an error's text, or whether to stop, which the layer loop turns
 * into `env.stats.cancelled`. A worker changes only its own tree, stats and variable maps, and the
 * calling thread merges them into the run's once the chunk has ended.
 */
#include "regex_analysis/engine/parallel_scheduler.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "regex_analysis/engine/branch_merge.hpp"
#include "regex_analysis/engine/executor_log.hpp"
#include "regex_analysis/engine/worker_threads.hpp"

namespace regex_analysis::engine {

using model::RegexTree;

namespace {

constexpr const char* kBranchPanicked = "Parallel branch worker panicked";
constexpr const char* kNoWorkerBuffer = "The log source opens no buffer for a branch worker";

// Branches one after another on this thread; a later branch reads what
// earlier ones assigned. Answers whether the cancel flag stopped it.
std::expected<bool, std::string> run_sequential_layer(RegexTree& tree, const std::vector<std::string>& layer,
                                                      NodeRunEnv& env) {
  for (const auto& branch : layer) {
    log_debug("[RA][executor] executing branch '{}' on thread={}", branch, std::this_thread::get_id());
    if (is_cancelled(env.cancel)) return true;
    // Locals last for one branch; the globals stay, which is how a later branch sees what an
    // earlier one assigned.
    env.vars.locals.clear();
    auto r = execute_node(tree, branch, env);
    if (!r) return std::unexpected(r.error());
    if (*r) return true;
  }
  return false;
}

// What one worker owns. The worker moves the maps and the tree out of it, so an input serves one
// run only.
struct BranchInput {
  std::string branch_id;
  RegexTree tree;
  expressions::VarMap globals;
  expressions::VarMap user_defaults;
};

// One branch on its own thread: a private reader of the log, its own stats
// and maps, progress discarded.
std::expected<BranchRunOutput, std::string> run_branch_worker(BranchInput& in, const NodeRunEnv& run) {
  log_debug("[RA][executor] spawned branch worker thread={} branch='{}'", std::this_thread::get_id(), in.branch_id);
  auto buffer = run.buffer.open_worker_buffer();
  if (!buffer) return std::unexpected(buffer.error());
  if (!*buffer) return std::unexpected(std::string(kNoWorkerBuffer));
  RunStats stats;
  expressions::RunVars vars{std::move(in.user_defaults), std::move(in.globals), {}, {}};
  const ProgressFn discard = [](std::string) {};
  // The env takes over the run's parallel switch and worker cap, so a top-level branch on a worker
  // can still run its children in groups of sub-branch workers.
  NodeRunEnv env{{stats, run.cancel, discard, run.result_cap, run.memory}, **buffer, vars, run.parallel, run.max_workers,
                 run.on_worker_start, run.launch_locks, run.cpu_pool};
  auto r = execute_node(in.tree, in.branch_id, env);
  if (!r) return std::unexpected(r.error());
  // A cancel is no error: the output still goes back for merging, with the flag set in its stats.
  if (*r) stats.cancelled = true;
  log_debug("[RA][executor] branch worker done thread={} branch='{}' cancelled={} results={}",
            std::this_thread::get_id(), in.branch_id, stats.cancelled, stats.totalResults);
  // Only the globals this branch assigned go back, not its whole map, which also holds the
  // snapshot's values.
  return BranchRunOutput{in.branch_id, std::move(in.tree), std::move(stats), std::move(vars.assigned_globals)};
}

// Chunks of at most the worker cap, each merged in branch-id order after all
// its workers ended. Answers whether the run is to stop on cancellation.
std::expected<bool, std::string> run_parallel_layer(RegexTree& tree, const std::vector<std::string>& layer,
                                                    std::size_t index, NodeRunEnv& env) {
  env.progress(fmt::format("Executing layer {} with {} branches in parallel", index, layer.size()));
  // With 5 branches and a cap of 2 the chunks are [0, 2), [2, 4) and [4, 5). The cap must not be
  // 0, or `first` would never move; the caller asks for at least 2.
  for (std::size_t first = 0; first < layer.size(); first += env.max_workers) {
    const std::size_t last = std::min(layer.size(), first + env.max_workers);
    const std::vector<std::string> ids(layer.begin() + static_cast<std::ptrdiff_t>(first),
                                       layer.begin() + static_cast<std::ptrdiff_t>(last));
    // Taken anew for each chunk, after the merge of the one before. Branches of one chunk do not
    // see each other's assignments, unlike branches run one after another.
    const expressions::VarMap snapshot = env.vars.globals;
    // Worker inputs are built here; a worker tree shares the run's rows
    // copy-on-write, so nodes a worker does not run keep theirs in the merge.
    std::vector<BranchInput> inputs;
    inputs.reserve(ids.size());
    for (const auto& id : ids) inputs.push_back(BranchInput{id, tree.full_clone(), snapshot, env.vars.user_defaults});

    auto answers = run_worker_chunk<BranchRunOutput>(WorkerKind::branch, ids, kBranchPanicked, env.on_worker_start, env.cpu_pool,
                                                     [&](std::size_t i) {
                                                       return run_branch_worker(inputs[i], env);
                                                     });
    // All answers are checked before the first merge, so a failure leaves the tree without this
    // chunk's outputs, while earlier chunks stay merged.
    for (auto& a : answers)
      if (!a) return std::unexpected(std::move(a.error()));

    std::vector<BranchRunOutput> outputs;
    outputs.reserve(answers.size());
    for (auto& a : answers) outputs.push_back(std::move(*a));
    // The ids compare as text, so "b10" merges before "b2". The sort covers one chunk; the chunks
    // themselves follow the layer's order.
    std::sort(outputs.begin(), outputs.end(),
              [](const BranchRunOutput& a, const BranchRunOutput& b) { return a.branch_id < b.branch_id; });
    for (auto& out : outputs) merge_branch_output(tree, std::move(out), env.stats, env.vars.globals, env.vars.assigned_globals);
    if (is_cancelled(env.cancel) || env.stats.cancelled) return true;
  }
  return false;
}

}  // namespace

bool reads_file_on_disk(const TextBuffer& buffer) { return buffer.opens_worker_buffers(); }

std::expected<void, std::string> run_branch_layers(RegexTree& tree, const Layers& layers, NodeRunEnv& env) {
  if (env.parallel) env.progress("Parallel top-level scheduler enabled (layered mode)");
  for (std::size_t index = 0; index < layers.size(); ++index) {
    const auto& layer = layers[index];
    log_debug("[RA][executor] layer {} branchCount={} thread={}", index, layer.size(), std::this_thread::get_id());
    const bool parallel = env.parallel && layer.size() >= 2 && env.max_workers >= 2;
    auto r = parallel ? run_parallel_layer(tree, layer, index, env) : run_sequential_layer(tree, layer, env);
    if (!r) return std::unexpected(r.error());
    if (*r) env.stats.cancelled = true;
    // Looks at the stats, not just at this layer's answer, so a cancel recorded there by a node
    // ends the run too. A cancelled run still answers success.
    if (env.stats.cancelled) break;
  }
  return {};
}

}  // namespace regex_analysis::engine
