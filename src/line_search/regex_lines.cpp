#include "line_search/regex_lines.hpp"

namespace line_search {

std::expected<RegexLines, std::string> RegexLines::compile(std::string_view pattern, bool case_insensitive) {
  auto m = BuiltinLineMatcher::build(pattern, case_insensitive);
  if (!m) return std::unexpected(m.error());
  return RegexLines(std::move(*m));
}

}  // namespace line_search
