/*
 * Hands a node's rows one at a time to a sink, from memory or from spill files depending on
 * whether the node has a spill handle. A view read becomes a positional read whenever an explicit
 * order exists, and otherwise runs straight through the rows file. Failures come back as text, and
 * rows given to the sink before a failure are not taken back.
 */
#include "regex_analysis/tables/view_rows.hpp"

#include <algorithm>

#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/table_view.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

std::expected<void, std::string> for_each_row_at(const RegexNode& node,
                                                 const std::vector<std::uint64_t>& positions,
                                                 const RowSink& sink) {
  if (!node.spill) {
    const auto& rows = node.rows();
    model::RowReader read(rows);
    for (const std::uint64_t p : positions)
      if (p < rows.size()) sink(read(p));
    return {};
  }
  std::vector<std::uint64_t> page;
  // Each round covers the positions from `at` up to but not including `end`: 10000 positions make
  // rounds 0 to 4096, 4096 to 8192 and 8192 to 10000. An empty list runs no round and succeeds.
  for (std::size_t at = 0; at < positions.size(); at += kRowPage) {
    const std::size_t end = std::min(positions.size(), at + kRowPage);
    page.assign(positions.begin() + static_cast<std::ptrdiff_t>(at),
                positions.begin() + static_cast<std::ptrdiff_t>(end));
    auto rows = spill::read_rows(node.spill->rows_file, node.spill->index_file, page);
    if (!rows) return std::unexpected(rows.error());
    for (const auto& row : *rows) sink(row);
  }
  return {};
}

std::expected<void, std::string> for_each_view_row(const RegexNode& node, const RowSink& sink) {
  if (!node.spill) {
    const auto order = checked_table_view_order(node);
    if (!order) return std::unexpected(order.error());
    return for_each_row_at(node, **order, sink);
  }
  if (node.spill->view_order) return for_each_row_at(node, *node.spill->view_order, sink);
  auto fd = spill::open_rows(node.spill->rows_file);
  if (!fd) return std::unexpected(fd.error());
  // Parsed a page at a time on a few threads ahead of the sink.
  return spill::for_each_page(std::move(*fd), [&](std::vector<ResultLine>&& rows) {
    for (const auto& row : rows) sink(row);
    return true;
  });
}

}  // namespace regex_analysis::tables
