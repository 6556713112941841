// The columns of a spilled node's plain group references ($0, $1, ...)
// recorded while its spill pair is written: each row's cell as a code into
// the column's distinct texts, the codes kept in an unnamed file of the
// spill folder and read back in pages, only the texts held in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/disk_results.hpp"
#include "regex_analysis/spill/rows_tap.hpp"
#include "regex_analysis/tables/text_column.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::tables {

// Groups recorded: $0 up to the one before this.
inline constexpr std::size_t kWrittenGroups = 64;
// Distinct texts past which a column is no longer recorded.
inline constexpr std::size_t kMaxWrittenTexts = std::size_t{1} << 17;
// Bytes of distinct texts past which a column is no longer kept.
inline constexpr std::size_t kMaxWrittenTextBytes = std::size_t{64} << 20;

// The observer a spill writer is given to record the columns, their codes
// going to unnamed files in `folder` (the spill folder).
std::unique_ptr<spill::RowsTap> column_tap(const std::filesystem::path& folder);

// What the observer recorded of every row written.
class WrittenColumns {
 public:
  // A run of a column's rows, in storage order: their 4-byte codes at
  // `offset` of the codes file, or all of them the code `code`.
  struct Extent {
    std::uint64_t rows = 0;
    std::uint64_t offset = 0;
    std::uint32_t code = 0;
    bool constant = false;
  };
  struct Column {
    std::vector<std::string> texts;  // by code, in order of first appearance
    std::vector<Extent> extents;     // covering every row, in order
    bool given_up = false;           // more texts than are recorded, or lost
    bool lost = false;               // codes that could not be written or kept
    // Some row's chart cell (as the charts read "$k") is not its table cell.
    bool chart_differs = false;
  };

  // One unnamed file holds the codes of every column.
  util::UniqueFd codes;
  std::uint64_t rows = 0;
  bool from_rows = true;  // every record was made from a row shown to the observer
  bool display_seen = false;  // some row has a display text
  std::vector<Column> columns;  // by group; groups past them are empty in every row

  // The column of group `k`'s cells as the table reads them (or, `chart`,
  // as the charts do), exactly as `TextColumnBuilder` with `max_texts`
  // would make it over the rows in storage order. Null when this cannot
  // say: a group not recorded, chart cells that are not the table's, codes
  // that cannot be read back.
  std::shared_ptr<const TextColumn> column(std::uint64_t k, bool chart, std::size_t max_texts) const;
};

// The columns of a pair rewritten from the rows of the one `from` was
// recorded for in another order (its row i being their row `order[i]`),
// their texts numbered anew in order of first appearance, the codes in
// unnamed files of `folder`. Null when they cannot all be written.
std::shared_ptr<const WrittenColumns> reordered_columns(const WrittenColumns& from, std::span<const std::uint64_t> order,
                                                        const std::filesystem::path& folder);

// Keeps what a column observer made (`tapped`, a spill's `WrittenResults`)
// with the handle for its rows file as it is now, and notes the records
// sound when every one was made from a row.
void hold_written_columns(const model::DiskResults& spill, std::shared_ptr<const void> tapped);

// The columns held with the handle while its rows file is as it was; null
// otherwise.
std::shared_ptr<const WrittenColumns> held_written_columns(const model::DiskResults& spill);

// The group of a plain group reference: trimmed, its leading "$" removed,
// exactly the decimal digits of the group (no sign, no leading zero).
std::optional<std::uint64_t> plain_group(std::string_view capture_ref);

}  // namespace regex_analysis::tables
