#include "line_search/regex_lines.hpp"

#include "line_search/required_literal.hpp"

namespace line_search {

std::expected<RegexLines, std::string> RegexLines::compile(std::string_view pattern, bool case_insensitive) {
  auto line = regex::Regex::compile(pattern, {.case_insensitive = case_insensitive});
  if (!line) return std::unexpected(line.error());
  std::optional<regex::Regex> block;
  if (!line->whole_text_anchors()) {
    auto b = regex::Regex::compile(pattern, {.case_insensitive = case_insensitive, .line_block = true});
    if (b && b->block_exact()) block = std::move(*b);
  }
  // A literal read off the pattern holds for case-sensitive matching only,
  // and never one with a "\r" or U+FFFD, which a line's text may lack where
  // its bytes have them.
  std::optional<LiteralFinder> literal;
  bool exact = false;
  if (!case_insensitive) {
    if (auto lit = required_literal(pattern); lit && lit->find('\r') == std::string::npos &&
                                              lit->find("\xEF\xBF\xBD") == std::string::npos) {
      exact = *lit == pattern;
      literal.emplace(std::move(*lit));
    }
  }
  return RegexLines(std::move(*line), std::move(block), std::move(literal), exact);
}

}  // namespace line_search
