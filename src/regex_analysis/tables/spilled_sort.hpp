// A table sort of spilled rows without holding them: the column's keys and
// the records' sizes read from the spill pair on all cores, the positions
// sorted by the keys, and the records copied (or, when written otherwise,
// re-made) into a fresh pair in that order, a page at a time.
#pragma once

#include <expected>
#include <string>

#include "regex_analysis/model/disk_results.hpp"
#include "regex_analysis/model/table_config.hpp"
#include "regex_analysis/spill/rewrite.hpp"

namespace regex_analysis::tables {

// Rewrites the pair of `handle` sorted stably by `column` as
// `sort_indices_by_column` sorts the rows; on success `handle` names the
// new pair (written holding the launch's lock through `locks`) and
// `drop_old` has been given the old one. False, with nothing
// changed, when this road cannot take the column or the files (keys that
// only the full comparison orders, more than 2^32 rows, a record of 4 GiB
// or more, files that do not hold exactly the index's rows): the caller
// sorts the rows it loads. The
// new pair's records are those that were read without fault (or made again
// from them), which the caller may note with `note_records_sound`. A row
// that cannot be read answers the store's error as `load_fully` does; a
// failed write as `rewrite_results` does.
std::expected<bool, std::string> sort_spilled_pair(model::DiskResults& handle, const model::TableColumnSpec& column,
                                                   bool descending, spill::LaunchLocks& locks,
                                                   const spill::DropOldPair& drop_old,
                                                   std::vector<std::uint64_t>* order_out = nullptr);

}  // namespace regex_analysis::tables
