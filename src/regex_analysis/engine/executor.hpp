// The analysis engine's entry: `run_from_node` runs a tree (a run's copy)
// from one node or from the root against one log source, writing every run
// node's rows, state and capture maxima into the tree, and answers the run's
// statistics. `execute_node` runs one node and its subtree.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "file_model/buffer_trait.hpp"
#include "regex_analysis/engine/run_stats.hpp"
#include "regex_analysis/expressions/run_vars.hpp"
#include "regex_analysis/engine/search_types.hpp"
#include "regex_analysis/engine/worker_threads.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/launch_lock.hpp"

namespace regex_analysis::engine {

using file_model::buffer_trait::TextBuffer;

// How a run goes: its top-level branches on several threads when `parallel`
// and the log is a file on disk (`file_path`), with `max_workers` workers (0:
// the processor count) but never more than `thread_cap`, the process's thread
// setting, which the caller hands in; every node keeps at most `result_cap`
// rows (0: no cap). `on_worker_start` runs on each worker as it begins.
// `memory_limit` bounds the bytes the rows of context lines may take (0:
// default_run_memory()); past it the run throws std::bad_alloc, the answer
// of a run that ran out of memory.
// `launch_locks` is the launch's lock table, held in every folder the run
// spills into; a tree with spill settings is not run without one.
// `cpu_pool` is the pool the parallel workers run on, handed in by the
// pool's owner; without one they run one after another on the caller.
struct RunSettings {
  bool parallel = false;
  std::size_t max_workers = 1;
  std::uint64_t result_cap = 0;
  std::uint64_t memory_limit = 0;
  std::optional<std::size_t> thread_cap;
  WorkerStartHook on_worker_start = nullptr;
  spill::LaunchLocks* launch_locks = nullptr;
  util::thread_pool::ThreadPool* cpu_pool = nullptr;
};

std::expected<RunStats, std::string> run_from_node(model::RegexTree& tree, const std::string& node_id,
                                                   TextBuffer& buffer,
                                                   const std::optional<std::filesystem::path>& file_path,
                                                   const CancelFlag& cancel, const ProgressFn& progress,
                                                   const RunSettings& settings);

// Everything a node run needs besides the tree and the node id; handed down
// unchanged to every child, and whole to every search as its environment.
struct NodeRunEnv : SearchEnv {
  TextBuffer& buffer;
  expressions::RunVars& vars;
  bool parallel = false;
  std::size_t max_workers = 1;
  WorkerStartHook on_worker_start = nullptr;
  spill::LaunchLocks* launch_locks = nullptr;
  util::thread_pool::ThreadPool* cpu_pool = nullptr;
};

// Answers whether the node, or a node below it, stopped on the cancel flag.
std::expected<bool, std::string> execute_node(model::RegexTree& tree, const std::string& node_id, NodeRunEnv& env);

}  // namespace regex_analysis::engine
