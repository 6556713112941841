#include "regex_analysis/tables/table_view_state.hpp"

#include <numeric>
#include <utility>
#include <vector>

#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/spilled_sort.hpp"
#include "regex_analysis/tables/table_view.hpp"
#include "regex_analysis/tables/written_columns.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

// The whole rows loaded, sorted stably by `column` (in stored order without
// one) and written to a fresh pair.
std::expected<void, std::string> load_sort_and_rewrite(RegexNode& node, const TableColumnSpec* column, bool descending,
                                                       spill::LaunchLocks& locks,
                                                       const spill::DropOldPair& drop_old) {
  auto loaded = spill::load_fully(node.spill->rows_file);
  if (!loaded) return std::unexpected(loaded.error());
  std::vector<ResultLine> rows = std::move(*loaded);
  if (column) {
    std::vector<std::uint64_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    sort_indices_by_column(order, rows, *column, descending);
    std::vector<ResultLine> sorted;
    sorted.reserve(rows.size());
    for (const std::uint64_t at : order) sorted.push_back(std::move(rows[at]));
    rows = std::move(sorted);
  }

  // The rewrite writes new names and switches `handle` only when both files
  // landed; the node takes it over after that.
  DiskResults handle = *node.spill;
  auto written = spill::rewrite_results(rows, handle, locks, [&](const DiskResults& old) {
    node.spill = handle;
    drop_old(old);
  });
  if (!written) return std::unexpected(written.error());
  node.spill = std::move(handle);
  return {};
}

}  // namespace

std::expected<void, std::string> apply_table_view_state(RegexTree& tree, const std::string& node_id,
                                                        TableViewState state, spill::LaunchLocks& locks,
                                                        const spill::DropOldPair& drop_old) {
  RegexNode* node = tree.node(node_id);
  if (!node || !node->spill || !state.sortColumn)
    return tree.update_table_view_state(node_id, std::move(state));
  if (!node->tableConfig) return std::unexpected(std::string("Node has no table config"));

  const TableColumnSpec* column = nullptr;
  for (const auto& c : node->tableConfig->columns)
    if (c.header == *state.sortColumn) {
      column = &c;
      break;
    }
  // The column's keys, read from the files, sort the pair without holding
  // its rows; the rows are loaded only where those keys cannot order them.
  bool sorted = false;
  if (column) {
    DiskResults handle = *node->spill;
    const auto columns = held_written_columns(*node->spill);
    std::vector<std::uint64_t> order;
    auto done = sort_spilled_pair(handle, *column, state.sortDescending, locks, [&](const DiskResults& old) {
      node->spill = handle;
      drop_old(old);
    }, columns ? &order : nullptr);
    if (!done) return std::unexpected(done.error());
    if (*done) {
      node->spill = std::move(handle);
      // Made of records that were read without fault: later reads of the
      // pair may pass over records unparsed.
      spill::note_records_sound(*node->spill);
      if (columns && !order.empty())
        hold_written_columns(*node->spill, reordered_columns(*columns, order, node->spill->rows_file.parent_path()));
    }
    sorted = *done;
  }
  if (!sorted)
    if (auto loaded = load_sort_and_rewrite(*node, column, state.sortDescending, locks, drop_old); !loaded) return loaded;

  auto& stored = node->tableConfig->viewState;
  if (state.columnWidths.empty() && stored) state.columnWidths = std::move(stored->columnWidths);
  stored = std::move(state);
  return {};
}

}  // namespace regex_analysis::tables
