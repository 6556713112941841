/*
 * Turns a FileMetadata into JSON; ordered_json keeps insertion order, so the order of the
 * assignments is the order of the keys.
 */
#include "file_model/file_metadata.hpp"

namespace file_model::file_metadata {

nlohmann::ordered_json to_json(const FileMetadata& m) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["fileId"] = m.file_id;
  j["lineCount"] = m.line_count;
  j["maxLineLength"] = m.max_line_length;
  j["fileSize"] = m.file_size;
  j["filePath"] = m.file_path;
  return j;
}

}  // namespace file_model::file_metadata
