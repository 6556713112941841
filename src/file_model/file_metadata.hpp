// The description of an open text source (log file or memory buffer) that
// the open and metadata commands answer, and its compact JSON form.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace file_model::file_metadata {

struct FileMetadata {
  std::string file_id;
  std::uint64_t line_count = 0;
  std::uint32_t max_line_length = 0;
  std::uint64_t file_size = 0;
  std::string file_path;

  bool operator==(const FileMetadata&) const = default;
};

// {"fileId", "lineCount", "maxLineLength", "fileSize", "filePath"} in this order.
nlohmann::ordered_json to_json(const FileMetadata& m);

}  // namespace file_model::file_metadata
