/*
 * Finds the text column of a spilled node by the cheapest road open: the column already held with
 * the handle, then the columns recorded during writing, and last a pass over the files in parts. A
 * held column is tied to a stamp of the rows, so it is served only while that stamp still matches.
 */
#include "regex_analysis/tables/spilled_columns.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/rows_stamp.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/written_columns.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

// Stored under one fixed key that does not name the column, so a lookup must compare capture_ref
// before using it.
struct HeldText {
  std::string capture_ref;
  spill::RowsStamp stamp;
  std::shared_ptr<const TextColumn> column;
  bool from_records = false;  // read from the files, the dearer road
};

constexpr std::string_view kTextKey = "spilled-text";

// Keeps the order of the parts, since the builder's finish matches range k to the cells part k
// added.
std::vector<RowRange> ranges_of(const std::vector<spill::RecordPart>& parts) {
  std::vector<RowRange> out;
  for (const auto& p : parts) out.push_back({p.from, p.to});
  return out;
}

}  // namespace

namespace {

// The column of a plain group reference from the columns recorded while
// the pair was written, kept as a column read from the files would be,
// unless that would put out a column that was read from the files.
std::shared_ptr<const TextColumn> written_text_column(const DiskResults& spill, std::string_view capture_ref,
                                                      const HeldText* held) {
  const auto group = plain_group(capture_ref);
  if (!group) return nullptr;
  const auto written = held_written_columns(spill);
  if (!written) return nullptr;
  auto column = written->column(*group, false, kMaxCodedTexts);
  const auto stamp = spill::rows_stamp(spill);
  // Protects a file-read column only while its stamp is current; a stale one may be replaced. The
  // recorded column is returned either way, held or not.
  const bool keeps_dearer = held && held->from_records && stamp && held->stamp == *stamp;
  if (column && stamp && !keeps_dearer)
    spill.derived.put(kTextKey, std::make_shared<const HeldText>(HeldText{std::string(capture_ref), *stamp, column}));
  return column;
}

}  // namespace

std::shared_ptr<const TextColumn> held_spilled_text_column(const DiskResults& spill, std::string_view capture_ref) {
  auto held = std::static_pointer_cast<const HeldText>(spill.derived.find(kTextKey));
  if (held && held->capture_ref == capture_ref && held->column->rows == spill.total_rows) {
    // The stamp is taken only once the reference and row count match. Without a stamp the held
    // column cannot be verified and is passed over.
    const auto stamp = spill::rows_stamp(spill);
    if (stamp && held->stamp == *stamp) return held->column;
  }
  return written_text_column(spill, capture_ref, held.get());
}

std::expected<std::shared_ptr<const TextColumn>, std::string> spilled_text_column(const DiskResults& spill,
                                                                                std::string_view capture_ref) {
  if (auto held = held_spilled_text_column(spill, capture_ref)) return held;
  // Taken before the files are read: if they change during the pass, the column is kept under the
  // old stamp and later lookups refuse it. A stamp taken afterwards would pass old cells off as
  // current.
  const auto stamp = spill::rows_stamp(spill);
  const auto parts = spill::record_parts(spill.total_rows, min_range_rows());
  TextColumnBuilder builder(spill.total_rows, parts.size());
  const CellReader cell(capture_ref);
  auto read = spill::for_each_record_in_parts(
      spill, parts, [&](std::size_t part, std::uint64_t at, std::string_view, ResultLine&& row) {
        builder.add(part, at, cell.read(row));
      });
  if (!read) return std::unexpected(read.error());
  if (!*read) return nullptr;
  auto column = builder.finish(ranges_of(parts));
  // Without a stamp the column is still returned but not kept, as no later lookup could check it.
  if (stamp)
    spill.derived.put(kTextKey,
                      std::make_shared<const HeldText>(HeldText{std::string(capture_ref), *stamp, column, true}));
  return column;
}

}  // namespace regex_analysis::tables
