/*
 * Works out which stored rows a node's table shows and in what order, as a list of storage
 * positions. Filters run first and the sort last: filters on columns of few texts become masks
 * over the column's codes, while the others test cells row by row. The result is held in the
 * node's cache under a hash of the rows' identity and the table's settings, so unchanged settings
 * reuse the shared order. A pattern filter's engine error travels beside the order as text, and
 * the entry points differ in whether they report it.
 */
#include "regex_analysis/tables/table_view.hpp"
#include "regex_analysis/tables/table_view_testing.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "regex/regex.hpp"
#include "util/siphash.hpp"
#include "regex_analysis/tables/pattern_filter.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/sort_column.hpp"
#include "regex_analysis/tables/sort_keys.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/text_column.hpp"
#include "util/huge_pages.hpp"
#include "util/unicode_space.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

// The first column with a header wins when two share it. The pointer leads into the table's own
// column list, so it holds only while that list is unchanged.
const TableColumnSpec* column_named(const TableConfig& table, std::string_view header) {
  for (const auto& c : table.columns)
    if (c.header == header) return &c;
  return nullptr;
}

ViewOrder all_positions(std::uint64_t n) {
  ViewOrder out = util::huge_pages::zeroed<std::uint64_t>(n);
  // Each part starts counting at its own first index, so the parts fill disjoint stretches without
  // waiting for each other: a part from 100 to 200 writes 100 to 199.
  for_each_row_range(split_rows(n), [&](std::size_t, RowRange r) {
    std::iota(out.begin() + static_cast<std::ptrdiff_t>(r.from), out.begin() + static_cast<std::ptrdiff_t>(r.to), r.from);
  });
  return out;
}

// One value filter as the row test applies it.
struct RowFilter {
  // A `HideAll` filter is never asked about a cell: its presence alone leaves the order empty.
  enum Kind { HideAll, Values } kind;
  std::string_view capture_ref;
  std::vector<std::string_view> allowed;
  std::unordered_set<std::string_view> allowed_set;  // for long lists

  // The set is filled only for lists of more than 8 texts, so an empty set means the short list is
  // searched, not that nothing is allowed.
  bool allows(std::string_view cell) const {
    return allowed_set.empty() ? std::find(allowed.begin(), allowed.end(), cell) != allowed.end()
                               : allowed_set.contains(cell);
  }
};

// Keeps the positions of `kept` whose cells every value filter allows,
// read straight from the store on all cores (for columns of too many texts
// to be coded).
void keep_value_matches(ViewOrder& kept, const NodeRows& rows, const std::vector<RowFilter>& filters) {
  if (filters.empty() || kept.empty()) return;
  const auto ranges = split_rows(kept.size());
  std::vector<ViewOrder> parts(ranges.size());
  // Each part has its own cell readers and its own output list, so the threads share nothing they
  // write.
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    std::vector<StoreCellReader> cells;
    cells.reserve(filters.size());
    for (const auto& f : filters) cells.emplace_back(rows, f.capture_ref);
    for (std::uint64_t k = r.from; k < r.to; ++k) {
      bool ok = true;
      for (std::size_t f = 0; f < filters.size() && ok; ++f) ok = filters[f].allows(cells[f].read(kept[k]));
      if (ok) parts[part].push_back(kept[k]);
    }
  });
  // The parts are joined in range order, which keeps the positions in the order they came in.
  kept.clear();
  for (const auto& p : parts) kept.insert(kept.end(), p.begin(), p.end());
}

// The closing byte marks where a text ends, so "ab" followed by "c" does not feed the hash the
// same bytes as "a" followed by "bc".
void hash_text(util::SipHasher13& h, std::string_view s) {
  h.write(s.data(), s.size());
  h.write_u8(0xFF);  // never part of UTF-8 text
}

// The leading byte tells an absent text from an empty one.
void hash_optional_text(util::SipHasher13& h, const std::optional<std::string>& s) {
  h.write_u8(s ? 1 : 0);
  if (s) hash_text(h, *s);
}

template <class RowList>
void sort_by_column(std::vector<std::uint64_t>& positions, const RowList& rows, const TableColumnSpec& column,
                    bool descending) {
  const ColumnSortType type = column.sortType.value_or(ColumnSortType::string);
  const CellReader cell(column.captureRef);
  std::vector<CellSortKey> keys;
  keys.reserve(rows.size());
  // Keys are made for every row, not just for those in `positions`, because the comparison looks
  // them up by storage position.
  for (const auto& row : rows) keys.push_back(cell_sort_key(cell.read(row), type));
  std::stable_sort(positions.begin(), positions.end(), [&](std::uint64_t a, std::uint64_t b) {
    // The direction goes into the key comparison, so ties stay in storage order both ways: rows 3
    // and 7 with equal keys come out as 3, 7 ascending and descending.
    const auto c = compare_sort_keys(keys[a], keys[b], descending);
    if (c != 0) return c < 0;
    return a < b;
  });
}

}  // namespace

void sort_indices_by_column(std::vector<std::uint64_t>& positions, const std::vector<ResultLine>& rows,
                            const TableColumnSpec& column, bool descending) {
  sort_by_column(positions, rows, column, descending);
}

void sort_indices_by_column(std::vector<std::uint64_t>& positions, const model::NodeRows& rows,
                            const TableColumnSpec& column, bool descending) {
  if (rows.size() <= UINT32_MAX) {
    // Only exact keys can settle the order alone; otherwise the cells' own sort keys are compared
    // below.
    if (const auto keys = sort_column(rows, column); keys->exact) {
      sort_positions_by_keys(positions, *keys, descending);
      return;
    }
  }
  sort_by_column(positions, rows, column, descending);
}

// Judges the settings alone. False means only that the order may differ: a filter naming no
// existing column also gives false, though it hides nothing unless its allowed list is empty.
bool view_is_storage_order(const RegexNode& node) {
  if (node.resultView != NodeResultView::table || !node.tableConfig || !node.tableConfig->viewState) return true;
  const TableViewState& state = *node.tableConfig->viewState;
  return state.columnFilters.empty() && state.columnPatternFilters.empty() && !state.sortColumn;
}

namespace {

ViewOrder compute_order(const RegexNode& node, std::string& error) {
  if (node.spill) {
    // A spilled node's filters and sort are not applied here; its handle's order is taken as it
    // stands.
    if (node.spill->view_order) return *node.spill->view_order;
    return all_positions(node.spill->total_rows);
  }
  const auto& rows = node.rows();
  if (view_is_storage_order(node)) return all_positions(rows.size());
  const TableConfig& table = *node.tableConfig;
  const TableViewState& state = *table.viewState;

  // Pattern filters are compiled once per computation; one that does not
  // compile stays absent and so hides every row while its column exists.
  std::vector<std::unique_ptr<regex::Regex>> compiled;
  std::vector<RowFilter> filters;
  std::vector<PatternFilter> patterns;  // tested after the value filters
  // Value filters on columns of few texts test the cells' codes.
  std::vector<std::shared_ptr<const TextColumn>> coded;
  // Each mask points to texts owned by `coded`, so the two lists must grow together and `coded`
  // must outlive the use of the masks.
  std::vector<CodeMask> masks;
  for (const auto& [name, allowed] : state.columnFilters) {
    // Any pattern entry under the same name displaces the value filter, even one whose expression
    // is blank.
    if (state.columnPatternFilters.contains(name)) continue;
    // An empty list hides every row, and it does so before the column is looked up, so the name
    // need not match a column.
    if (allowed.empty()) {
      filters.push_back(RowFilter{RowFilter::HideAll});
      continue;
    }
    const TableColumnSpec* col = column_named(table, name);
    if (!col) continue;
    if (auto codes = text_column(rows, col->captureRef); codes->coded) {
      // The mask starts with every code refused. With texts a, b, c and allowed b, x it becomes 0,
      // 1, 0, since x has no code.
      CodeMask mask{codes.get(), std::vector<std::uint8_t>(codes->texts.size())};
      for (const auto& a : allowed)
        if (const auto code = codes->code_of(a)) mask.allowed[*code] = 1;
      masks.push_back(std::move(mask));
      coded.push_back(std::move(codes));
      continue;
    }
    RowFilter f{RowFilter::Values, col->captureRef};
    f.allowed.assign(allowed.begin(), allowed.end());
    if (allowed.size() > 8) f.allowed_set.insert(f.allowed.begin(), f.allowed.end());
    filters.push_back(std::move(f));
  }
  std::optional<CodeMask> mask;
  for (const auto& [name, filter] : state.columnPatternFilters) {
    const std::string_view expr = util::trim_unicode(filter.expression);
    if (expr.empty()) continue;
    const TableColumnSpec* col = column_named(table, name);
    if (!col) continue;
    auto re = regex::Regex::compile(expr);
    PatternFilter f{col->captureRef};
    if (re) {
      compiled.push_back(std::make_unique<regex::Regex>(std::move(*re)));
      // The compiled pattern sits behind its own pointer, so this address stays valid when
      // `compiled` grows.
      f.pattern = compiled.back().get();
    }
    // Filters on columns of few texts on which the engine never gives up
    // filter by their codes, with the value filters, as long as no filter
    // before them is left to the row test (which reports the first row
    // whose first failing filter gave up); the others test their rows after.
    std::shared_ptr<const TextColumn> column;
    if (patterns.empty() && (mask = pattern_code_mask(rows, f, column))) {
      masks.push_back(std::move(*mask));
      coded.push_back(std::move(column));
      continue;
    }
    patterns.push_back(f);
  }

  // One such filter is enough: both branches below are skipped and `kept` stays empty.
  const bool hidden = std::any_of(filters.begin(), filters.end(),
                                  [](const RowFilter& f) { return f.kind == RowFilter::HideAll; });
  // Pattern filters alone test the storage positions as they go.
  ViewOrder kept;
  if (!hidden && masks.empty() && filters.empty() && !patterns.empty()) {
    kept = pattern_matches(rows, patterns, error);
  } else if (!hidden) {
    // The masks narrow the rows first, then the value filters, and the patterns last, so an engine
    // error can come only from rows that the earlier filters let through.
    kept = masks.empty() ? all_positions(rows.size()) : positions_passing(masks, rows.size());
    keep_value_matches(kept, rows, filters);
    keep_pattern_matches(kept, rows, patterns, error);
  }

  // A sort column that no longer exists leaves the rows in storage order.
  if (state.sortColumn) {
    if (const TableColumnSpec* col = column_named(table, *state.sortColumn))
      sort_indices_by_column(kept, rows, *col, state.sortDescending);
  }
  return kept;
}

}  // namespace

// Computes afresh without touching the cache, and drops any engine error.
ViewOrder compute_table_storage_indices_uncached(const RegexNode& node) {
  std::string error;
  return compute_order(node, error);
}

// Needs a node with a table configuration. Whatever `compute_order` reads must be hashed here too,
// or a change to it would return an outdated order.
std::uint64_t view_order_cache_key(const RegexNode& node) {
  util::SipHasher13 h;
  const auto& rows = node.rows();
  h.write_u64(node.resultsVersion);
  h.write_u64(rows.size());
  h.write_u64(reinterpret_cast<std::uintptr_t>(&rows));
  h.write_u64(rows.serial());
  const TableConfig& table = *node.tableConfig;
  h.write_u8(table.subRowMode ? 1 : 0);
  h.write_u64(table.columns.size());
  for (const auto& c : table.columns) {
    hash_text(h, c.header);
    hash_text(h, c.captureRef);
    // Zero stands for no sort type, so the set types are shifted up by one.
    h.write_u8(c.sortType ? static_cast<std::uint8_t>(1 + static_cast<unsigned>(*c.sortType)) : 0);
  }
  h.write_u8(table.viewState ? 1 : 0);
  if (table.viewState) {
    const auto& s = *table.viewState;
    hash_optional_text(h, s.sortColumn);
    h.write_u8(s.sortDescending ? 1 : 0);
    // std::map iterates its names in ascending byte order.
    h.write_u64(s.columnFilters.size());
    for (const auto& [name, allowed] : s.columnFilters) {
      hash_text(h, name);
      // The count separates a filter's allowed texts from the name of the next filter.
      h.write_u64(allowed.size());
      for (const auto& a : allowed) hash_text(h, a);
    }
    h.write_u64(s.columnPatternFilters.size());
    for (const auto& [name, f] : s.columnPatternFilters) {
      hash_text(h, name);
      hash_text(h, f.expression);
    }
  }
  return h.finish();
}

namespace {

// The order through the node's cache. An order whose filters met an
// engine error (in `error`) is not kept, so a cached order never hides one.
std::shared_ptr<const ViewOrder> cached_order(const RegexNode& node, std::string& error) {
  // These nodes get a new order on each call. The test also guards the key below, which reads the
  // table configuration unchecked.
  if (node.spill || node.resultView != NodeResultView::table || !node.tableConfig)
    return std::make_shared<const ViewOrder>(compute_order(node, error));
  const std::uint64_t key = view_order_cache_key(node);
  auto& cache = node.viewOrderCache;
  {
    std::lock_guard guard(cache.lock);
    if (cache.order && cache.key == key) return cache.order;
  }
  // Computed without the lock: two threads that miss together both compute
  // and the order stored last stays.
  auto order = std::make_shared<const ViewOrder>(compute_order(node, error));
  if (!error.empty()) return order;
  // Key and order change under one lock, so a reader cannot pair a new key with an old order.
  std::lock_guard guard(cache.lock);
  cache.key = key;
  cache.order = order;
  return order;
}

}  // namespace

// An engine error is dropped here; callers that must show it use `checked_table_view_order`.
std::shared_ptr<const ViewOrder> table_view_order(const RegexNode& node) {
  std::string error;
  return cached_order(node, error);
}

bool view_shows_rows_as_stored(const RegexNode& node) {
  if (view_is_storage_order(node)) return true;
  const auto order = table_view_order(node);
  // A different count means the rows cannot all be shown as stored, so the positions need no
  // comparing.
  if (order->size() != node.rows().size()) return false;
  for (std::size_t i = 0; i < order->size(); ++i)
    if ((*order)[i] != i) return false;
  return true;
}

// Returns a copy, so the caller may change it without disturbing the cached order.
ViewOrder compute_table_storage_indices(const RegexNode& node) { return *table_view_order(node); }

// On an engine error the order is discarded and only the message is returned.
std::expected<std::shared_ptr<const ViewOrder>, std::string> checked_table_view_order(const RegexNode& node) {
  std::string error;
  auto order = cached_order(node, error);
  if (!error.empty()) return std::unexpected(fmt::format("Search error: {}", error));
  return order;
}

}  // namespace regex_analysis::tables
