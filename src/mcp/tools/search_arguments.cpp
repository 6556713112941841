/*
 * Turns loosely typed JSON arguments into the values that search nodes hold, and checks
 * replacement templates. The readers report no errors: unusable input gives an empty result, and
 * the calling tool decides whether that is a refusal.
 */
#include "mcp/tools/search_arguments.hpp"

#include "mcp/tools/capture_ref.hpp"

namespace mcp::tools {

namespace model = regex_analysis::model;

std::vector<std::string> string_elements(const Json* value) {
  std::vector<std::string> out;
  if (value && value->is_array())
    for (const auto& e : *value)
      if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::optional<model::NodeRange> range_of(const Json& object) {
  // One bound is enough: {"start_line": 10} gives a range with no end.
  model::NodeRange range{count_argument(object, "start_line"), count_argument(object, "end_line")};
  if (!range.startLine && !range.endLine) return std::nullopt;
  return range;
}

std::optional<model::NodeWindow> window_of(const Json& object) {
  auto start = text_argument(object, "start_token");
  if (!start) return std::nullopt;
  model::NodeWindow window;
  window.startToken = std::move(*start);
  window.endToken = text_argument(object, "end_token").value_or("");
  // Counts are held in 32 bits: the low bits of a larger integer.
  if (auto n = count_argument(object, "lines_before_start")) window.linesBeforeStart = static_cast<std::uint32_t>(*n);
  // For example, 4294967297 is stored as 1.
  if (auto n = count_argument(object, "lines_after_end")) window.linesAfterEnd = static_cast<std::uint32_t>(*n);
  return window;
}

std::string joined(const std::vector<std::string>& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

// Empty templates are skipped but still counted, so for ["", "$zz"] with no group zz the position
// is 1, matching the caller's array. The search stops at the first bad template.
std::optional<std::pair<std::size_t, std::vector<std::string>>> first_unknown(
    const std::vector<std::string>& templates, const std::string& pattern, const std::vector<std::string>& extras) {
  for (std::size_t i = 0; i < templates.size(); ++i) {
    if (templates[i].empty()) continue;
    auto unknown = capture_ref::unknown_replacement_tokens(templates[i], pattern, extras);
    if (!unknown.empty()) return std::pair{i, std::move(unknown)};
  }
  return std::nullopt;
}

}  // namespace mcp::tools
