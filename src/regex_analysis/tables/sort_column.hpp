// The sort keys of one column under one sort type, parsed once on all cores:
// each number as one 64-bit key in the order the typed sort gives it, each
// text by its rank in byte order, numbers before texts. Made of cells that
// parts of the rows hand over (the rows in memory, kept with them, or a
// spill pair's records); and the sort of positions over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/table_config.hpp"
#include "regex_analysis/tables/row_parts.hpp"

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

// Makes a column's keys of the cells that parts of the rows hand over, each
// part on a thread of its own: numbers are keyed as they come, texts coded
// among their part's distinct texts, and `finish` turns the codes into
// ranks in byte order and packs the numbers once all parts are in.
class SortColumnBuilder {
 public:
  // For `rows` rows in `parts` parts; a part holding more than
  // `max_part_texts` distinct texts leaves the column to the sort by cells.
  SortColumnBuilder(std::uint64_t rows, std::size_t parts, model::ColumnSortType type,
                    std::size_t max_part_texts = SIZE_MAX);
  SortColumnBuilder(SortColumnBuilder&&) noexcept;
  ~SortColumnBuilder();

  // Whether `part` still wants cells: not once it found that the keys
  // cannot be exact.
  bool taking(std::size_t part) const;
  // The cell at storage position `at`, one of `part`'s.
  void add(std::size_t part, std::uint64_t at, std::string_view cell);
  // The keys, `ranges[k]` being the positions part k handed over (all of
  // them together every position once).
  SortColumn finish(const std::vector<RowRange>& ranges);

 private:
  struct Part;
  std::uint64_t rows_;
  model::ColumnSortType type_;
  std::size_t max_part_texts_;
  std::vector<Part> parts_;
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint8_t> kinds_;
};

// The column's keys, built on first use and kept with `rows`.
std::shared_ptr<const SortColumn> sort_column(const model::NodeRows& rows, const model::TableColumnSpec& column);

// Sorts `positions` by the keys: numbers, then texts, each ascending or
// descending, equal keys with the smaller position first. Needs exact keys
// and fewer than 2^32 rows.
void sort_positions_by_keys(std::vector<std::uint64_t>& positions, const SortColumn& column, bool descending);

}  // namespace regex_analysis::tables
