/*
 * Turns search matches and their capture groups into JSON objects whose keys keep the order they
 * are set in here, since ordered_json holds insertion order.
 */
#include "file_model/search_result.hpp"

#include "util/json_write.hpp"

namespace file_model::search_result {

nlohmann::ordered_json to_json(const CaptureGroup& g) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["index"] = g.index;
  // The key is present for an unnamed group too, as null. Both arms are spelled as ordered_json
  // because the conditional needs one common type.
  j["name"] = g.name ? nlohmann::ordered_json(*g.name) : nlohmann::ordered_json(nullptr);
  j["text"] = g.text;
  j["start"] = g.start;
  j["end"] = g.end;
  return j;
}

nlohmann::ordered_json to_json(const SearchMatch& m) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["lineNumber"] = m.line_number;
  j["lineText"] = m.line_text;
  j["matchStart"] = m.match_start;
  j["matchEnd"] = m.match_end;
  j["captureGroups"] = util::json_array(m.capture_groups);
  return j;
}

}  // namespace file_model::search_result
