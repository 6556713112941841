// One proposed pattern of discovery and merging, and its JSON form: keys
// "regex", "example", "count", "confidence", "sigParts", "isMerged" in this
// order, the confidence as the shortest text of its 32-bit value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/json_reader.hpp"

namespace regex_analysis::discovery {

struct PatternResult {
  std::string regex;
  std::string example;
  std::uint64_t count = 0;
  float confidence = 0.0f;
  std::vector<std::string> sigParts;
  bool isMerged = false;

  util::json::Json to_json() const;
  // The compact JSON text of `to_json`.
  std::string serialize() const;
  bool operator==(const PatternResult&) const = default;
};

// The JSON number of a 32-bit float as its shortest decimal text reads
// (1 as 1.0, two thirds as 0.6666667); null when it is not finite.
util::json::Json float32_json(float value);

// A list of proposals as one JSON array, in list order.
util::json::Json pattern_list_json(const std::vector<PatternResult>& list);

}  // namespace regex_analysis::discovery
