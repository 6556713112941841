// What a node's views show of its results: the number of view positions,
// the node's view with that count, and pages of its rows in view order
// (from memory through the table view order, or from its spill files).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::model {

// The number of view positions of a node: for rows in memory the length of
// its table view order, for spilled rows the spill handle's view length.
std::uint64_t view_position_count(const RegexNode& node);

// The node's view, counting its view positions.
TreeNodeView tree_node_view(const RegexNode& node);

// The view of every node of the tree.
std::vector<TreeNodeView> get_tree_view(const RegexTree& tree);

// The view positions of node `id`; "Node '{}' not found" for an unknown id.
std::expected<std::uint64_t, std::string> get_result_count(const RegexTree& tree,
                                                           const std::string& id);

// At most `limit` rows of node `id` from view position `offset` on, with
// `originalText` and capture 0 filled in from the display text when empty.
std::expected<std::vector<ResultLine>, std::string> get_node_results(const RegexTree& tree,
                                                                     const std::string& id,
                                                                     std::uint64_t offset,
                                                                     std::uint64_t limit);

}  // namespace regex_analysis::model
