// Writes a node's rows as a spill pair: the JSON-lines rows file (one
// compact record per line) and its index of 8-byte little-endian offsets,
// through ".tv-tmp" temporaries that are synced and renamed into place.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/model/disk_results.hpp"

namespace regex_analysis::disk_results {

struct WrittenResults {
  model::DiskResults handle;
  // Capture index in decimal -> the longest text (in characters) it had.
  std::map<std::string, std::string> capture_max;
};

std::expected<WrittenResults, std::string> write_results(
    const std::vector<model::ResultLine>& rows, const std::filesystem::path& rows_file,
    const std::filesystem::path& index_file);

}  // namespace regex_analysis::disk_results
