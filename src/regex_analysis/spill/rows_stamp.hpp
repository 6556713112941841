// What a spill pair's rows file is at one moment (its size, inode and
// modification time), so that what was read from it can be kept until the
// file changes.
#pragma once

#include <cstdint>
#include <optional>

#include "regex_analysis/model/disk_results.hpp"

namespace regex_analysis::spill {

struct RowsStamp {
  std::uint64_t size = 0, inode = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const RowsStamp&) const = default;
};

// The stamp of the rows file now; none when it cannot be found.
std::optional<RowsStamp> rows_stamp(const model::DiskResults& spill);

}  // namespace regex_analysis::spill
