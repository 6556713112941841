// The built-in regular-expression engine: RE2 behind the dialect layer.
// A compiled `Regex` is immutable and cheap to copy (its program is shared),
// and may be used from many threads at once. Offsets are byte offsets.
// Patterns that use \b or \B are matched by PCRE2 in Unicode mode on text
// that is not all ASCII, since RE2's word boundary is ASCII-only. The
// submatches of a pattern with groups are taken by PCRE2's JIT from the
// same translated pattern, with RE2 (linear time) where PCRE2 gives up.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/captures.hpp"

namespace regex {

struct Options {
  bool case_insensitive = false;
  // Compiled for searching a block of many lines at once: `^` and `$` match
  // at line breaks and no match ever contains "\n".
  bool line_block = false;
};

class Regex {
 public:
  // The error is the engine's text (callers put their own prefix before it).
  static std::expected<Regex, std::string> compile(std::string_view pattern, Options options = {});

  // The checked forms: the error is the engine's text when it gave up on a
  // match that has no exact fallback (PCRE2's budget running out on a
  // Unicode word boundary); searches report it, never a silent "no match".
  std::expected<bool, std::string> try_is_match(std::string_view text) const;
  std::expected<std::optional<std::pair<std::size_t, std::size_t>>, std::string> try_find_span(
      std::string_view text, std::size_t start = 0) const;
  std::expected<bool, std::string> try_find(std::string_view text, Captures& caps, std::size_t start = 0) const;

  // The unchecked forms answer "no match" where the checked ones fail.
  // Match-only test: the DFA, no submatches.
  bool is_match(std::string_view text) const;
  // The first match at or after `start`, whole-match span only.
  std::optional<std::pair<std::size_t, std::size_t>> find_span(std::string_view text, std::size_t start = 0) const;
  // The first match at or after `start` with every group; false when none.
  bool find(std::string_view text, Captures& caps, std::size_t start = 0) const;

  // True when the groups of a match are taken by a matcher that tries the
  // start of the text alone (the pattern is anchored there): looking for
  // them rejects a text about as soon as the match-only test does.
  bool groups_anchored() const;

  // Number of groups, group 0 included.
  std::size_t captures_len() const;
  // Group names by group number (group 0 first, always without a name).
  const std::vector<std::optional<std::string>>& capture_names() const;
  // The pattern text as given to `compile`.
  const std::string& pattern() const;

  // True when a line-block search finds exactly the matching lines (no
  // match can start on a line that the pattern does not match on its own).
  bool block_exact() const;
  // True when the pattern refers to the whole text (\A, \z, \C, or turns
  // multi-line mode off), so that it cannot be searched over line blocks.
  bool whole_text_anchors() const;

  struct Impl;

 private:
  explicit Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace regex
