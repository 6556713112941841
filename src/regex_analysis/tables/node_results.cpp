// Counts and pages of a node's result rows, in view order, completed on the
// way out.
#include "regex_analysis/tables/node_results.hpp"

#include <fmt/format.h>

#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/table_view.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

// Rows leave the tree with `originalText` and capture 0 filled in from the
// display text when they are empty.
ResultLine completed(ResultLine out) {
  // The row comes in by value, so filling it in changes the caller's copy and not the row held in
  // the node's store.
  if (out.originalText.empty()) out.originalText = out.displayText;
  // A row without captures stays without them; capture 0 is filled in only where the list already
  // has that slot.
  if (!out.captures.empty() && out.captures[0].empty()) out.captures[0] = out.displayText;
  return out;
}

}  // namespace

std::uint64_t view_position_count(const RegexNode& node) {
  if (node.spill) return node.spill->view_length();
  // Only a table view with a configuration filters; any other view shows
  // every row in storage order.
  if (node.resultView != NodeResultView::table || !node.tableConfig) return node.rows().size();
  return table_view_order(node)->size();
}

TreeNodeView tree_node_view(const RegexNode& node) {
  return TreeNodeView::from(node, view_position_count(node));
}

std::vector<TreeNodeView> get_tree_view(const RegexTree& tree) {
  std::vector<TreeNodeView> out;
  out.reserve(tree.nodes.size());
  for (const auto& [id, n] : tree.nodes) out.push_back(tree_node_view(n));
  return out;
}

std::expected<std::uint64_t, std::string> get_result_count(const RegexTree& tree,
                                                           const std::string& id) {
  const RegexNode* n = tree.node(id);
  if (!n) return std::unexpected(fmt::format("Node '{}' not found", id));
  return view_position_count(*n);
}

std::expected<std::vector<ResultLine>, std::string> get_node_results(const RegexTree& tree,
                                                                     const std::string& id,
                                                                     std::uint64_t offset,
                                                                     std::uint64_t limit) {
  const RegexNode* n = tree.node(id);
  if (!n) return std::unexpected(fmt::format("Node '{}' not found", id));
  std::vector<ResultLine> out;
  if (n->spill) {
    // The spill handle turns the page into row indices, so offset and limit need no clamping here
    // as they do for rows in memory.
    auto rows = spill::read_rows(n->spill->rows_file, n->spill->index_file,
                                        n->spill->view_indices_for_range(offset, limit));
    if (!rows) return std::unexpected(rows.error());
    for (auto& row : *rows) row = completed(std::move(row));
    return std::move(*rows);
  }
  const auto& rows = n->rows();
  // The order can fail here and its error goes to the caller, while view_position_count takes the
  // order without an error path.
  const auto checked = checked_table_view_order(*n);
  if (!checked) return std::unexpected(checked.error());
  const auto& order = *checked;
  const std::uint64_t len = order->size();
  if (offset >= len) return out;
  // Comparing `limit` with what is left avoids `offset + limit`, which could wrap for a huge
  // limit; the return above keeps `len - offset` from going below zero. With len 10 and offset 8,
  // limit 5 exceeds the 2 left and end is 10, while limit 1 gives end 9.
  const std::uint64_t end = limit > len - offset ? len : offset + limit;
  out.reserve(end - offset);
  for (std::uint64_t i = offset; i < end; ++i) {
    const std::uint64_t at = (*order)[i];
    // A position past the rows in memory is skipped, so a page can hold fewer rows than the
    // positions it covers.
    if (at < rows.size()) out.push_back(completed(rows[at]));
  }
  // Checked after the loop has read its rows, so that a log error fails the whole page instead of
  // passing on the rows copied so far.
  if (auto readable = rows.check_log(); !readable) return std::unexpected(readable.error());
  return out;
}

}  // namespace regex_analysis::tables
