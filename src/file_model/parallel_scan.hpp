// The line index of a large log built on all cores: the file cut into parts
// of about equal bytes (whole code units for UTF-16), each scanned for line
// feeds by its own thread with positioned reads, the parts' entries joined
// in order. The same index as the one-pass scan of its encoding gives.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "file_model/line_index.hpp"
#include "file_model/line_scan.hpp"
#include "file_model/text_encoding.hpp"

namespace file_model::parallel_scan {

// True when a file of this size is worth scanning in parts.
bool worth_splitting(std::uint64_t size);

// Scans the first `size` bytes of the open file; progress as for the
// one-pass scan. A UTF-16 file (which starts with its byte-order mark) has
// its lines where its "\n" units are, as `line_scan::scan_utf16` finds them.
// Errors: "Read error at line {}: {}".
std::expected<line_index::LineIndex, std::string> scan_parts(
    int fd, std::uint64_t size, const line_scan::ProgressFn& progress,
    text_encoding::Encoding encoding = text_encoding::Encoding::Utf8);

}  // namespace file_model::parallel_scan
