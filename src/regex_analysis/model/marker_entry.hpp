// A marker: a bookmark on one result row of a node, cited by reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace regex_analysis::model {

struct MarkerEntry {
  std::string id;
  std::string description;
  std::string nodeId;
  std::uint64_t lineIndex = 0;  // the row's index in the node's results
  std::optional<std::string> lineText;
  bool operator==(const MarkerEntry&) const = default;
};

}  // namespace regex_analysis::model
