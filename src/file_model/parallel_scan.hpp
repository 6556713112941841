// The line index of a large log built on all cores: the file cut into parts
// of about equal bytes, each scanned for line feeds by its own thread with
// positioned reads, the parts' entries joined in order. The same index as
// the one-pass scan gives.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "file_model/line_index.hpp"
#include "file_model/line_scan.hpp"

namespace file_model::parallel_scan {

// True when a file of this size is worth scanning in parts.
bool worth_splitting(std::uint64_t size);

// Scans the first `size` bytes of the open file; progress as for the
// one-pass scan. Errors: "Read error at line {}: {}".
std::expected<line_index::LineIndex, std::string> scan_parts(int fd, std::uint64_t size,
                                                             const line_scan::ProgressFn& progress);

}  // namespace file_model::parallel_scan
