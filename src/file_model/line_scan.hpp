// The one pass over a log file that builds its line index: large blocks
// read sequentially, line feeds found with memchr, nothing decoded (a
// UTF-16 file's line feeds are its "\n" units).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "file_model/line_index.hpp"
#include "util/atomic_fs.hpp"

namespace file_model::line_scan {

struct Progress {
  std::uint64_t bytes_processed = 0;  // bytes of complete lines consumed
  std::uint64_t bytes_total = 0;
  std::uint64_t lines_so_far = 0;
  std::uint32_t max_line_length_so_far = 0;
};

// Called at most once per 100 ms while scanning, and once at the end.
using ProgressFn = std::function<void(const Progress&)>;

// Scans an open file from its current position (the start). Errors:
// "Read error at line {}: {}".
std::expected<file_model::line_index::LineIndex, std::string> scan_fd(int fd, std::uint64_t bytes_total,
                                                                  const ProgressFn& progress);

// Scans a file that starts with a UTF-16 byte-order mark: lines end at
// "\n" units, a "\r" unit before one is no part of the line, and offsets
// and lengths count bytes (line 0 starts after the mark).
std::expected<file_model::line_index::LineIndex, std::string> scan_utf16(int fd, std::uint64_t bytes_total,
                                                                     bool little_endian,
                                                                     const ProgressFn& progress);

// Opens and scans the file ("Failed to open file: {}" when it cannot be
// opened); the total of the progress is the size of the open file. A large
// file is scanned in parts at once (the same index). `calls` is the file
// roads' test seam (util/atomic_fs).
std::expected<file_model::line_index::LineIndex, std::string> scan_file(
    const std::filesystem::path& path, const ProgressFn& progress,
    const util::atomic_fs::SystemCalls& calls = util::atomic_fs::kSystemCalls);

}  // namespace file_model::line_scan
