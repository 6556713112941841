// The two matchers of the line searchers: the built-in engine (RE2, whose
// block form never matches across a line break) and PCRE2 (whose block
// matches are checked line by line, or which matches each line on its own
// when the pattern looks around or at the ends of the text). A pattern with
// a required literal is first looked for by that literal over the block.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "regex/pcre2_regex.hpp"
#include "regex/regex.hpp"
#include "line_search/line_matcher.hpp"
#include "line_search/literal_finder.hpp"

namespace line_search {

// What the matchers of both engines hold and answer alike: the pattern
// compiled for single lines, perhaps for blocks of lines, and perhaps the
// finder of a literal that every match contains.
template <class Re>
class EngineLineMatcher : public LineMatcher {
 public:
  bool literal_candidates() const override { return literal_.has_value(); }
  std::expected<bool, std::string> line_matches(std::string_view line) override {
    if constexpr (std::is_same_v<Re, regex::Regex>) return line_.try_is_match(line);
    else return line_.is_match(line);
  }
  std::expected<bool, std::string> captures(std::string_view text, regex::Captures& caps) override {
    if constexpr (std::is_same_v<Re, regex::Regex>) return line_.try_find(text, caps);
    else return line_.find(text, caps);
  }
  const std::vector<std::optional<std::string>>& capture_names() const override { return line_.capture_names(); }
  std::size_t find_literal(std::string_view block, std::size_t from) const override {
    return literal_ ? literal_->find(block, from) : npos;
  }
  // The literal every match holds, when the pattern has one.
  const LiteralFinder* literal() const { return literal_ ? &*literal_ : nullptr; }

 protected:
  EngineLineMatcher(Re line, std::optional<Re> block, std::optional<LiteralFinder> literal)
      : line_(std::move(line)), block_(std::move(block)), literal_(std::move(literal)) {}
  Re line_;
  std::optional<Re> block_;
  std::optional<LiteralFinder> literal_;
};

class BuiltinLineMatcher final : public EngineLineMatcher<regex::Regex> {
 public:
  // The error is the engine's text. A case-insensitive pattern has no
  // literal prefilter (the literal read off a pattern is exact bytes).
  static std::expected<std::unique_ptr<BuiltinLineMatcher>, std::string> build(std::string_view pattern,
                                                                              bool case_insensitive = false);

  Strategy strategy() const override { return strategy_; }
  // The pattern as compiled for single lines.
  const regex::Regex& line() const { return line_; }
  // True when the pattern is its literal: every line holding it matches.
  bool literal_is_pattern() const { return literal_ && literal_->needle() == line_.pattern(); }
  std::expected<std::size_t, std::string> find_in_block(std::string_view block, std::size_t from) override;

 private:
  BuiltinLineMatcher(regex::Regex line, std::optional<regex::Regex> block, std::optional<LiteralFinder> literal);
  Strategy strategy_;
};

class Pcre2LineMatcher final : public EngineLineMatcher<regex::Pcre2Regex> {
 public:
  static std::expected<std::unique_ptr<Pcre2LineMatcher>, std::string> build(std::string_view pattern);

  Strategy strategy() const override {
    // A pattern that is plain text is found by its text alone.
    if (literal_ && literal_->needle() == pattern_) return Strategy::ExactBlock;
    return literal_ || block_ ? Strategy::CandidateBlock : Strategy::PerLine;
  }
  std::expected<std::size_t, std::string> find_in_block(std::string_view block, std::size_t from) override;

 private:
  Pcre2LineMatcher(std::string pattern, regex::Pcre2Regex line, std::optional<regex::Pcre2Regex> block,
                   std::optional<LiteralFinder> literal)
      : EngineLineMatcher(std::move(line), std::move(block), std::move(literal)), pattern_(std::move(pattern)) {}
  std::string pattern_;
};

// True when a multi-line PCRE2 search over blocks finds every line that
// the pattern matches on its own (no look-around, no text anchors, no verbs).
bool pcre2_block_safe(std::string_view pattern);

}  // namespace line_search
