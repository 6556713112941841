#include "regex_analysis/tables/table_view_state.hpp"

#include <numeric>
#include <utility>
#include <vector>

#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/table_view.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

std::expected<void, std::string> apply_table_view_state(RegexTree& tree, const std::string& node_id,
                                                        TableViewState state,
                                                        const disk_results::DropOldPair& drop_old) {
  RegexNode* node = tree.node(node_id);
  if (!node || !node->spill || !state.sortColumn)
    return tree.update_table_view_state(node_id, std::move(state));
  if (!node->tableConfig) return std::unexpected(std::string("Node has no table config"));

  auto loaded = disk_results::load_fully(node->spill->rows_file);
  if (!loaded) return std::unexpected(loaded.error());
  std::vector<ResultLine> rows = std::move(*loaded);

  const TableConfig& table = *node->tableConfig;
  const TableColumnSpec* column = nullptr;
  for (const auto& c : table.columns)
    if (c.header == *state.sortColumn) {
      column = &c;
      break;
    }
  if (column) {
    std::vector<std::uint64_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    sort_indices_by_column(order, rows, *column, state.sortDescending);
    std::vector<ResultLine> sorted;
    sorted.reserve(rows.size());
    for (const std::uint64_t at : order) sorted.push_back(std::move(rows[at]));
    rows = std::move(sorted);
  }

  // The rewrite writes new names and switches `handle` only when both files
  // landed; the node takes it over after that.
  DiskResults handle = *node->spill;
  auto written = disk_results::rewrite_results(rows, handle, [&](const DiskResults& old) {
    node->spill = handle;
    drop_old(old);
  });
  if (!written) return std::unexpected(written.error());
  node->spill = std::move(handle);

  auto& stored = node->tableConfig->viewState;
  if (state.columnWidths.empty() && stored) state.columnWidths = std::move(stored->columnWidths);
  stored = std::move(state);
  return {};
}

}  // namespace regex_analysis::tables
