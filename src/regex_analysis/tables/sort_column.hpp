// The sort keys of one column of a node's rows in memory under one sort
// type, parsed once on all cores and kept with the rows: each number as one
// 64-bit key in the order the typed sort gives it, each text by its rank in
// byte order, numbers before texts; and the sort of positions over them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/table_config.hpp"

namespace regex_analysis::tables {

struct SortColumn {
  std::uint64_t rows = 0;
  // False when some numbers only order right by the full comparison
  // (integers beyond 64 bits, or beyond 2^53 beside floats): `keys` is then
  // empty and the rows sort by their cells.
  bool exact = true;
  std::vector<std::uint64_t> keys;    // by storage position
  std::vector<std::uint8_t> is_text;  // by storage position
};

// The column's keys, built on first use and kept with `rows`.
std::shared_ptr<const SortColumn> sort_column(const model::NodeRows& rows, const model::TableColumnSpec& column);

// Sorts `positions` by the keys: numbers, then texts, each ascending or
// descending, equal keys with the smaller position first. Needs exact keys
// and fewer than 2^32 rows.
void sort_positions_by_keys(std::vector<std::uint64_t>& positions, const SortColumn& column, bool descending);

}  // namespace regex_analysis::tables
