// The top-level branches of a root run, layer by layer: a layer runs on the
// calling thread, or (effective parallel switch on, two or more branches, a
// worker cap of at least 2) in chunks of branch workers, each with its own
// tree copy and its own reader of the log, merged back in branch-id order.
#pragma once

#include <expected>
#include <string>

#include "regex_analysis/engine/branch_plan.hpp"
#include "regex_analysis/engine/executor.hpp"

namespace regex_analysis::engine {

// Whether `buffer` reads a log file on disk that branch workers can open
// again for themselves, as the buffer itself answers; an in-memory
// source's label is no file to open.
bool reads_file_on_disk(const TextBuffer& buffer);

// `env` is the root run's: its parallel switch is the effective one and its
// worker cap the resolved one. Sets `env.stats.cancelled` when the run
// stopped on the cancel flag; answers the first failure's text.
std::expected<void, std::string> run_branch_layers(model::RegexTree& tree, const Layers& layers, NodeRunEnv& env);

}  // namespace regex_analysis::engine
