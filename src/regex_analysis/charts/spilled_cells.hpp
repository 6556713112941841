// The cells a histogram or box plot reads of a spilled node's rows, held as
// codes into their distinct texts, each reference's on its own: taken from
// the columns recorded while the pair was written, or read from the pair on
// all cores on first use, and kept with the handle, then handed out as
// those codes (or walked on all cores as rows that answer those cells
// alone), without reading the files again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "regex_analysis/charts/row_source.hpp"
#include "regex_analysis/model/disk_results.hpp"

namespace regex_analysis::charts {

// The rows of `spill` (in storage order) as far as the capture references
// `refs` read them. Null where this road cannot answer exactly as the rows
// would (a reference other than a group number or the row's text, cells of
// very many texts, files that do not hold exactly the index's rows, a row
// that cannot be read): the caller reads the rows.
std::unique_ptr<RowSource> spilled_cell_source(const model::DiskResults& spill, const std::vector<std::string>& refs);

}  // namespace regex_analysis::charts
