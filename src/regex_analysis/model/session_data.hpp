// The root record of a filter file (`SessionData`): node views, action
// macros, regular-expression macros, user variables, markers and the
// session file path. Its JSON reader and pretty writer are in formats/
// (session_data_json.hpp).
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/marker_entry.hpp"
#include "regex_analysis/model/tree_node_view.hpp"

namespace regex_analysis::model {

struct SessionData {
  std::vector<TreeNodeView> nodes;
  std::map<std::string, ActionMacro> macros;
  std::map<std::string, std::string> regexMacros;
  std::map<std::string, std::string> userVariables;
  std::vector<MarkerEntry> markers;
  std::optional<std::string> sessionFilePath;

  bool operator==(const SessionData&) const = default;
};

}  // namespace regex_analysis::model
