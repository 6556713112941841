// The root record of a filter file (`SessionData`): node views, action
// macros, regular-expression macros, user variables, markers and the
// session file path. Its JSON reader and pretty writer are in formats/.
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

  // Reads the text of a filter file; errors are the JSON reader's messages.
  static std::expected<SessionData, std::string> from_json(std::string_view text);
  // The filter-file bytes: pretty-printed JSON, two-space indentation.
  std::expected<std::string, std::string> to_pretty_json() const;
  bool operator==(const SessionData&) const = default;
};

}  // namespace regex_analysis::model
