// The readers that the search-node tools share: string arrays, range and
// window objects, and the test of replacement templates against a node's
// patterns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mcp/tools/tool_frame.hpp"
#include "regex_analysis/model/node_types.hpp"

namespace mcp::tools {

// The string elements of an array, in order; anything else gives none.
std::vector<std::string> string_elements(const Json* value);
// `start_line` and `end_line` as counts; nothing when neither is one.
std::optional<regex_analysis::model::NodeRange> range_of(const Json& object);
// Nothing when the object has no string `start_token`.
std::optional<regex_analysis::model::NodeWindow> window_of(const Json& object);
std::string joined(const std::vector<std::string>& tokens);
// The first non-empty template with unknown tokens: its position among the
// given ones and the tokens.
std::optional<std::pair<std::size_t, std::vector<std::string>>> first_unknown(
    const std::vector<std::string>& templates, const std::string& pattern, const std::vector<std::string>& extras);

}  // namespace mcp::tools
