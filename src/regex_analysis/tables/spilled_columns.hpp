// The text columns of a spilled node's rows, read from its spill pair on
// all cores by one pass over the files and kept with the handle: the same
// codes the rows in memory have.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "regex_analysis/model/disk_results.hpp"
#include "regex_analysis/model/table_config.hpp"
#include "regex_analysis/tables/text_column.hpp"

namespace regex_analysis::tables {

// The codes of the column of `capture_ref` over every spilled row, read on
// first use and kept with the handle while its rows file is unchanged (one
// column at a time: 4 bytes a row). A plain group reference ("$3") is read
// from the columns recorded while the pair was written, when they are held
// (see written_columns.hpp). Null when the files do not hold exactly
// the index's rows (the caller then reads them the sequential way); a row
// that cannot be read answers the store's error text.
std::expected<std::shared_ptr<const TextColumn>, std::string> spilled_text_column(const model::DiskResults& spill,
                                                                                std::string_view capture_ref);

// The same when it is held already or was recorded while the pair was
// written (null otherwise), without touching the pair's files beyond a look
// at the rows file's stamp.
std::shared_ptr<const TextColumn> held_spilled_text_column(const model::DiskResults& spill,
                                                           std::string_view capture_ref);

}  // namespace regex_analysis::tables
