// The one face every pattern engine shows the line searchers: where in a
// block of whole lines the next match may start (the fast path over whole
// blocks), whether one line matches on its own, and the capture groups of a
// line's first match (asked for matching lines only). A matcher that gave
// up answers an error, never a silent "no match".
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/captures.hpp"

namespace line_search {

class LineMatcher {
 public:
  enum class Strategy {
    ExactBlock,      // every block match starts on a matching line
    CandidateBlock,  // block matches are candidates; their lines are checked
    PerLine,         // every line is matched on its own
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  virtual ~LineMatcher() = default;
  virtual Strategy strategy() const = 0;
  // True when block candidates come from a required literal: they cost one
  // line check each and are never worth giving up for line-by-line matching.
  virtual bool literal_candidates() const { return false; }
  // Start of the first match at or after `from` in a block of whole lines
  // (each ending in "\n" but perhaps the last), or npos.
  virtual std::expected<std::size_t, std::string> find_in_block(std::string_view block, std::size_t from) = 0;
  // Of a matcher with `literal_candidates`: the next place at or after
  // `from` that holds the literal every match holds, or npos.
  virtual std::size_t find_literal(std::string_view /*block*/, std::size_t /*from*/) const { return npos; }
  // Whether a line (without its "\n") matches.
  virtual std::expected<bool, std::string> line_matches(std::string_view line) = 0;
  // The first match in `text` with its groups; false when there is none.
  virtual std::expected<bool, std::string> captures(std::string_view text, regex::Captures& caps) = 0;
  // Group names by number, group 0 first.
  virtual const std::vector<std::optional<std::string>>& capture_names() const = 0;
};

}  // namespace line_search
