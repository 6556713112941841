// The sort keys of one column of a spilled node's rows, read from its spill
// pair on all cores by one pass over the files for one sort, with what the
// copy of its records needs: their sizes, and whether every record is
// written as the spill writer writes it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "regex_analysis/model/disk_results.hpp"
#include "regex_analysis/model/table_config.hpp"
#include "regex_analysis/tables/sort_column.hpp"

namespace regex_analysis::tables {

// The sort keys of `column` over every spilled row; the size of each
// record's line without its line feed, by storage position (the records
// lie one after the other from the index's first offset on); and whether
// every record is written as the spill writer writes it (so that its bytes
// can be copied as they are). Null when the files do not hold exactly the
// index's rows (the caller then reads them the sequential way); a row that
// cannot be read answers the store's error text.
struct SpilledSortColumn {
  SortColumn keys;
  std::vector<std::uint32_t> sizes;
  bool long_record = false;  // a line of 4 GiB or more, whose size `sizes` does not hold
  bool canonical = true;
};
std::expected<std::shared_ptr<SpilledSortColumn>, std::string> spilled_sort_column(
    const model::DiskResults& spill, const model::TableColumnSpec& column);

}  // namespace regex_analysis::tables
