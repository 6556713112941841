// What a node's views show of its results: the number of view positions,
// the node's view with that count, and pages of its rows in view order
// (from memory through the table view order, or from its spill files).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::tables {

// The number of view positions of a node: for rows in memory the length of
// its table view order, for spilled rows the spill handle's view length.
std::uint64_t view_position_count(const model::RegexNode& node);

// The node's view, counting its view positions.
model::TreeNodeView tree_node_view(const model::RegexNode& node);

// The view of every node of the tree.
std::vector<model::TreeNodeView> get_tree_view(const model::RegexTree& tree);

// The view positions of node `id`; "Node '{}' not found" for an unknown id.
std::expected<std::uint64_t, std::string> get_result_count(const model::RegexTree& tree,
                                                           const std::string& id);

// At most `limit` rows of node `id` from view position `offset` on, with
// `originalText` and capture 0 filled in from the display text when empty.
std::expected<std::vector<model::ResultLine>, std::string> get_node_results(
    const model::RegexTree& tree, const std::string& id, std::uint64_t offset, std::uint64_t limit);

}  // namespace regex_analysis::tables
