// The match records a file search stores in the searched text buffer: one
// `SearchMatch` per matching line with the groups that took part. Offsets
// count bytes of the line's UTF-8 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace file_model::search_result {

struct CaptureGroup {
  std::uint64_t index = 0;  // the group's number, 1 or more
  std::optional<std::string> name;
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const CaptureGroup&) const = default;
};

struct SearchMatch {
  std::uint64_t line_number = 0;
  std::string line_text;
  std::uint64_t match_start = 0;
  std::uint64_t match_end = 0;
  std::vector<CaptureGroup> capture_groups;
  bool operator==(const SearchMatch&) const = default;
};

// {"index", "name" (null when unnamed), "text", "start", "end"}
nlohmann::ordered_json to_json(const CaptureGroup& g);
// {"lineNumber", "lineText", "matchStart", "matchEnd", "captureGroups"}
nlohmann::ordered_json to_json(const SearchMatch& m);

}  // namespace file_model::search_result
