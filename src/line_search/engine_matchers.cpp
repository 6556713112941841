#include "line_search/engine_matchers.hpp"

#include <cstring>

#include "line_search/required_literal.hpp"

namespace line_search {

namespace {

std::optional<LiteralFinder> literal_finder(std::string_view pattern) {
  // A literal with a line feed is in no line: it would find candidates
  // across line ends that no line matches.
  auto lit = required_literal(pattern);
  if (!lit || lit->find('\n') != std::string::npos) return std::nullopt;
  return LiteralFinder(std::move(*lit));
}

}  // namespace

BuiltinLineMatcher::BuiltinLineMatcher(regex::Regex line, std::optional<regex::Regex> block,
                                       std::optional<LiteralFinder> literal)
    : EngineLineMatcher(std::move(line), std::move(block), std::move(literal)) {
  const bool exact = block_ && !line_.whole_text_anchors() && block_->block_exact();
  if (exact || (literal_ && literal_->needle() == line_.pattern())) strategy_ = Strategy::ExactBlock;
  else if (literal_) strategy_ = Strategy::CandidateBlock;
  else if (!block_ || line_.whole_text_anchors()) strategy_ = Strategy::PerLine;
  else strategy_ = Strategy::CandidateBlock;
}

std::expected<std::unique_ptr<BuiltinLineMatcher>, std::string> BuiltinLineMatcher::build(std::string_view pattern,
                                                                                         bool case_insensitive) {
  auto line = regex::Regex::compile(pattern, {.case_insensitive = case_insensitive});
  if (!line) return std::unexpected(line.error());
  std::optional<regex::Regex> block;
  if (!line->whole_text_anchors()) {
    auto b = regex::Regex::compile(pattern, {.case_insensitive = case_insensitive, .line_block = true});
    if (b) block = std::move(*b);
  }
  return std::unique_ptr<BuiltinLineMatcher>(new BuiltinLineMatcher(
      std::move(*line), std::move(block), case_insensitive ? std::nullopt : literal_finder(pattern)));
}

std::expected<std::size_t, std::string> BuiltinLineMatcher::find_in_block(std::string_view block, std::size_t from) {
  if (literal_) {
    std::size_t hit = find_literal(block, from);
    // A pattern that is plain text is found by its text alone.
    if (hit == npos || strategy_ != Strategy::ExactBlock || literal_->needle() == line_.pattern()) return hit;
    // The first line that can match is the one of the literal; the block
    // form then finds the exact match from that line's start on.
    if (hit > from) {
      const void* nl = ::memrchr(block.data() + from, '\n', hit - from);
      if (nl) from = static_cast<std::size_t>(static_cast<const char*>(nl) - block.data()) + 1;
    }
  }
  auto span = block_->try_find_span(block, from);
  if (!span) return std::unexpected(span.error());
  return *span ? (*span)->first : npos;
}

bool pcre2_block_safe(std::string_view p) {
  // Escapes that refer to the ends of the text or reset the match start,
  // verbs, and possessive quantifiers (which cannot give back what they took
  // past a line end).
  static constexpr std::string_view unsafe[] = {"\\A", "\\z", "\\Z", "\\G", "\\K", "\\C",
                                                "(*",  "*+",  "++",  "?+",  "}+"};
  for (auto u : unsafe)
    if (p.find(u) != std::string_view::npos) return false;
  // Of the "(?" forms only plain, named and positive-flag groups.
  for (std::size_t i = p.find("(?"); i != std::string_view::npos; i = p.find("(?", i + 2)) {
    char c = i + 2 < p.size() ? p[i + 2] : '\0';
    char d = i + 3 < p.size() ? p[i + 3] : '\0';
    bool named = (c == '<' && d != '=' && d != '!') || (c == 'P' && d == '<') || c == '\'';
    bool flags = c == 'i' || c == 'm' || c == 's' || c == 'x' || c == 'n' || c == 'U' || c == 'J';
    if (c == ':' || named) continue;
    if (flags) {
      std::size_t j = i + 2;
      while (j < p.size() && std::string_view("imsxnUJ").find(p[j]) != std::string_view::npos) ++j;
      if (j < p.size() && (p[j] == ')' || p[j] == ':')) continue;
    }
    return false;
  }
  return true;
}

std::expected<std::unique_ptr<Pcre2LineMatcher>, std::string> Pcre2LineMatcher::build(std::string_view pattern) {
  auto line = regex::Pcre2Regex::compile(pattern);
  if (!line) return std::unexpected(line.error());
  std::optional<regex::Pcre2Regex> block;
  if (pcre2_block_safe(pattern)) {
    auto b = regex::Pcre2Regex::compile(pattern, {.multiline = true});
    if (b) block = std::move(*b);
  }
  return std::unique_ptr<Pcre2LineMatcher>(
      new Pcre2LineMatcher(std::string(pattern), std::move(*line), std::move(block), literal_finder(pattern)));
}

std::expected<std::size_t, std::string> Pcre2LineMatcher::find_in_block(std::string_view block, std::size_t from) {
  if (literal_) return find_literal(block, from);
  auto span = block_->find_span(block, from);
  if (!span) return std::unexpected(span.error());
  return *span ? (*span)->first : npos;
}

}  // namespace line_search
