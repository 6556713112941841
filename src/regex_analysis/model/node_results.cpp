// Pages of a node's result rows, in view order, completed on the way out.
#include <fmt/format.h>

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/table_view.hpp"

namespace regex_analysis::model {

namespace {

// Rows leave the tree with `originalText` and capture 0 filled in from the
// display text when they are empty.
ResultLine completed(ResultLine out) {
  if (out.originalText.empty()) out.originalText = out.displayText;
  if (!out.captures.empty() && out.captures[0].empty()) out.captures[0] = out.displayText;
  return out;
}

}  // namespace

std::expected<std::vector<ResultLine>, std::string> RegexTree::get_node_results(
    const std::string& id, std::uint64_t offset, std::uint64_t limit) const {
  const RegexNode* n = node(id);
  if (!n) return std::unexpected(fmt::format("Node '{}' not found", id));
  std::vector<ResultLine> out;
  if (n->spill) {
    auto rows = disk_results::read_rows(n->spill->rows_file, n->spill->index_file,
                                        n->spill->view_indices_for_range(offset, limit));
    if (!rows) return std::unexpected(rows.error());
    for (auto& row : *rows) row = completed(std::move(row));
    return std::move(*rows);
  }
  const auto& rows = n->rows();
  const auto order = table_view_order(*n);
  const std::uint64_t len = order->size();
  if (offset >= len) return out;
  const std::uint64_t end = limit > len - offset ? len : offset + limit;
  out.reserve(end - offset);
  for (std::uint64_t i = offset; i < end; ++i) {
    const std::uint64_t at = (*order)[i];
    if (at < rows.size()) out.push_back(completed(rows[at]));
  }
  return out;
}

}  // namespace regex_analysis::model
