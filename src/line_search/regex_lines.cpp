#include "line_search/regex_lines.hpp"

namespace line_search {

RegexLines::RegexLines(std::unique_ptr<BuiltinLineMatcher> m) : matcher_(std::move(m)) {
  // A literal with U+FFFD may be in a line's text where its bytes were
  // invalid, and so in lines that do not hold it; one with "\n" is never in
  // one line.
  if (const LiteralFinder* lit = matcher_->literal();
      lit && lit->needle().find("\xEF\xBF\xBD") == std::string::npos && lit->needle().find('\n') == std::string::npos) {
    literal_ = lit;
    literal_exact_ = matcher_->literal_is_pattern();
  }
}

std::expected<RegexLines, std::string> RegexLines::compile(std::string_view pattern, bool case_insensitive) {
  auto m = BuiltinLineMatcher::build(pattern, case_insensitive);
  if (!m) return std::unexpected(m.error());
  return RegexLines(std::move(*m));
}

}  // namespace line_search
