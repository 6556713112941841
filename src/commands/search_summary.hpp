// The answer of the file search command: how many matches were kept, on
// which lines, and whether every line was examined.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace commands::search_summary {

struct SearchSummary {
  std::uint64_t total_matches = 0;
  std::vector<std::uint64_t> match_line_numbers;
  bool completed = true;
  bool operator==(const SearchSummary&) const = default;
};

// {"totalMatches", "matchLineNumbers", "completed"} in this order.
inline nlohmann::ordered_json to_json(const SearchSummary& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["totalMatches"] = s.total_matches;
  j["matchLineNumbers"] = s.match_line_numbers;
  j["completed"] = s.completed;
  return j;
}

}  // namespace commands::search_summary
