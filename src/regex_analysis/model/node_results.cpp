// Pages of a node's result rows, in view order, completed on the way out.
#include <fmt/format.h>

#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::model {

namespace {

// Rows leave the tree with `originalText` and capture 0 filled in from the
// display text when they are empty.
ResultLine completed(const ResultLine& row) {
  ResultLine out = row;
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
    return std::unexpected(std::string("Spilled rows cannot be read in this build"));
  }
  const auto& rows = n->rows();
  const std::uint64_t len = rows.size();
  if (offset >= len) return out;
  const std::uint64_t end = limit > len - offset ? len : offset + limit;
  out.reserve(end - offset);
  for (std::uint64_t i = offset; i < end; ++i) out.push_back(completed(rows[i]));
  return out;
}

}  // namespace regex_analysis::model
