// The tree of suggested searches over a sample: depth and branch limits by
// sample size, the root that stands for the sampled node, and the notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regex_analysis/discovery/suggest_node.hpp"

namespace regex_analysis::discovery::suggest {

inline constexpr std::size_t kRootSampleLines = 12'000;

SuggestSearchesResult build_suggest_tree(const std::vector<std::string>& lines);

// Nodes in the list and, recursively, below them.
std::uint64_t count_nodes(const std::vector<SuggestNode>& nodes);

}  // namespace regex_analysis::discovery::suggest
