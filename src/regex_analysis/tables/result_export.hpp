// Export of a node's result rows: every row of its view or the rows picked in
// it, as line text (plain, or HTML with the rows' decorations) or as a table
// over chosen columns (CSV, HTML, fixed-width text). One call answers a
// plain-text and an HTML rendering; nothing is written or changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "util/thread_pool.hpp"

namespace regex_analysis::tables {

struct ExportColumnSpec {
  std::string header;
  std::string captureRef;
  bool operator==(const ExportColumnSpec&) const = default;
};

struct ExportResult {
  std::string plain;
  std::string html;
  bool operator==(const ExportResult&) const = default;
};

// The spans of one line: gaps plain, each decoration (sorted by start,
// stably; offsets cut to the text and moved back to a character start, and
// clipped to the text not yet written, so overlaps never repeat text) with
// its colours and underline. Colours that are not CSS colours are dropped.
std::string line_to_html(std::string_view text, const std::vector<model::DecorationRange>& decorations);

// One styled table cell for the flat HTML table: the cell text escaped, the
// capture's colours (when they are CSS colours) after the base style.
std::string capture_cell_html(const model::ResultLine& row, std::string_view capture_ref);

// The export of `node` in `format` ("html", "plain", "table_csv",
// "table_html", "table_plain"; else "Unknown export format: {}"). Empty
// `row_indexes` takes every view row; otherwise each index below the view's
// length adds that view row, in the order given. Rows of a spilled node are
// read page by page; a failed read answers the store's error text. Once
// `stop` (when given) is set, no further row is rendered and the export
// answers `kExportStopped`.
std::expected<ExportResult, std::string> export_results(const model::RegexNode& node, std::string_view format,
                                                        const std::vector<ExportColumnSpec>& columns,
                                                        const std::vector<std::uint64_t>& row_indexes,
                                                        const std::atomic<bool>* stop = nullptr);

// The error of an export stopped before its end.
inline constexpr std::string_view kExportStopped = "Export stopped";

// The plain text of an export handed over in parts while the next rows are
// rendered: rows in batches (each batch on all cores), the next batch
// rendered while the caller sends the one before. Only the forms whose HTML
// text is empty ("plain", "table_csv") over rows in memory go this way;
// their only faults (the view order, a format unknown) are found before
// the first part, so a part is never refused.
class ExportParts {
 public:
  virtual ~ExportParts() = default;
  // Replaces `part` with the next part of the plain text; false, with
  // `part` empty, once it has ended. A fault while rendering is thrown.
  // The room of what `part` holds (the part before, done with) may be kept
  // for the parts after.
  virtual bool next(std::string& part) = 0;
};

// The export of `export_results` in parts, the first batch rendered before
// it answers; null when it is rendered whole instead (other forms, spilled
// rows, whose pages may fail to read at any point). `node` must outlive
// the parts. With `json_escaped`, the rows are also escaped as the body of
// a JSON string as they are rendered, on all cores, and handed over in a
// part for each range of a batch that a thread rendered. The next batch
// renders on `pool` while the caller takes the one before. Once `stop`
// (when given) is set, no further row is rendered: before the first part
// the export answers `kExportStopped`, after it the next part throws it.
std::expected<std::unique_ptr<ExportParts>, std::string> export_in_parts(
    std::shared_ptr<util::thread_pool::ThreadPool> pool, const model::RegexNode& node, std::string_view format,
    const std::vector<ExportColumnSpec>& columns, const std::vector<std::uint64_t>& row_indexes,
    bool json_escaped = false, const std::atomic<bool>* stop = nullptr);

}  // namespace regex_analysis::tables
