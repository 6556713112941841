/*
 * Collects the named groups of a compiled pattern as number and name pairs, then uses those
 * numbers to pick each name's text out of a row's captures.
 */
#include "regex_analysis/model/capture_schema.hpp"

#include "regex/regex.hpp"

namespace regex_analysis::model::capture_helpers {

CaptureSchema CaptureSchema::for_pattern(std::string_view pattern) {
  CaptureSchema schema;
  auto re = regex::Regex::compile(pattern);
  if (!re) return schema;
  const auto& names = re->capture_names();
  // Starts at 1 because group 0 is the whole match.
  for (std::size_t g = 1; g < names.size(); ++g)
    if (names[g]) schema.entries.push_back({g, *names[g]});
  return schema;
}

std::map<std::string, std::string> CaptureSchema::extract(
    const std::vector<std::string>& captures) const {
  std::map<std::string, std::string> out;
  // A captures list may be shorter than the schema expects; groups beyond its end are skipped.
  for (const auto& e : entries)
    if (e.group < captures.size() && !captures[e.group].empty()) out[e.name] = captures[e.group];
  return out;
}

}  // namespace regex_analysis::model::capture_helpers
