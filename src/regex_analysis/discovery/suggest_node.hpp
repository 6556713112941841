// The records of suggested searches: a node of the suggestion tree and the
// answer of the suggest-searches command, with their JSON forms (every key
// always present, in declaration order, absent values as null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json_reader.hpp"

namespace regex_analysis::discovery::suggest {

inline constexpr const char* kNoMatchWarning = "Compiles, but matches none of the cluster sample lines.";

struct SuggestNode {
  std::string key;
  std::optional<std::string> parentKey;
  std::uint32_t depth = 0;
  std::string summary;
  std::string searchPattern;
  std::string clusterKey;
  std::uint64_t clusterSize = 0;
  std::vector<std::string> sampleLines;
  std::vector<SuggestNode> children;
  bool patternValid = false;
  std::optional<std::string> patternWarn;

  util::json::Json to_json() const;
};

struct SuggestSearchesResult {
  SuggestNode root;
  std::vector<std::string> notes;
  std::uint64_t sampledLineCount = 0;

  util::json::Json to_json() const;
};

}  // namespace regex_analysis::discovery::suggest
