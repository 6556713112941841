// The children phase of a node run: children one after another, or, below a
// top-level node with parallel runs allowed, runs of two or more siblings
// without variable activity as groups of sub-branch workers that all search
// the same parent rows a child run on the calling thread would search.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "regex_analysis/engine/executor.hpp"

namespace regex_analysis::engine {

// Answers the first failure's text, or whether the cancel flag stopped it.
std::expected<bool, std::string> run_children(model::RegexTree& tree, const std::string& parent_id,
                                              const std::vector<std::string>& children, bool parent_is_top_level,
                                              NodeRunEnv& env);

// One group: `children` (consecutive siblings under `parent_id`) in chunks of
// at most the worker cap, each child on its own worker, merged in sibling
// order after the chunk ended.
std::expected<bool, std::string> run_subbranch_group(model::RegexTree& tree, const std::string& parent_id,
                                                     const std::vector<std::string>& children, NodeRunEnv& env);

}  // namespace regex_analysis::engine
