// Clustering of sampled lines into suggested searches: the token position
// at which the lines split best, one node per cluster of that position with
// its positional pattern checked against the cluster's lines, deeper levels
// for large clusters, and nodes with equal patterns merged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/discovery/suggest_node.hpp"

namespace regex_analysis::discovery::suggest {

inline constexpr const char* kShortMarker = "__SHORT__";
inline constexpr std::size_t kNodeSampleLines = 12;

std::vector<SuggestNode> cluster_lines_to_nodes(const std::vector<std::string>& lines,
                                                std::optional<std::string> parentKey, std::uint32_t depth,
                                                std::uint64_t maxBranches, std::uint32_t maxDepth);

// The minimum cluster size for n lines.
std::uint64_t min_cluster_size(std::uint64_t n);

}  // namespace regex_analysis::discovery::suggest
