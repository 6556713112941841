// Matching one text against a node's pattern(s) and building its result row:
// a single pattern (numbered captures plus named ones), or several patterns
// tried in order, each under its scope letter (a, b, ...). The compiled
// patterns and match buffers are reused for every row.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.hpp"
#include "regex_analysis/engine/search_types.hpp"

namespace regex_analysis::engine {

class SingleMatcher {
 public:
  // Fails with "Invalid regex: {}".
  static std::expected<SingleMatcher, std::string> compile(std::string_view pattern);
  // Appends the row of `text` when the pattern matches it. Fails with
  // "Search error: {}" when the regex engine gave up on the text.
  std::expected<bool, std::string> match_into(std::string_view text, std::uint64_t line_number, Rows& out);
  // The same for a text that match_found decides on: one a line search with
  // this pattern found matching, or, for a pattern with groups, any text
  // (looking for the groups is a match of its own).
  std::expected<bool, std::string> found_into(std::string_view text, std::uint64_t line_number, Rows& out);
  // Whether a text a line search with this pattern found matching gives a
  // row: only its groups are looked for (a match of its own for a pattern
  // with groups); they are then in groups(), when it has any.
  std::expected<bool, std::string> match_found(std::string_view text);
  std::size_t group_count() const { return groups_; }
  const regex::Captures& groups() const { return caps_; }
  // Whether the pattern names any of its groups (rows then carry them by name).
  bool names_groups() const { return !named_.empty(); }

 private:
  explicit SingleMatcher(regex::Regex re);
  regex::Regex re_;
  regex::Captures caps_;
  std::size_t groups_ = 0;
  std::vector<std::pair<std::size_t, std::string>> named_;  // (group, name)
};

class MultiMatcher {
 public:
  // Blank patterns are skipped; ones that do not compile add a warning.
  static MultiMatcher compile(const std::vector<std::string>& patterns, RunStats& stats);
  bool empty() const { return patterns_.empty(); }
  // Tries the patterns in order (one regexOps each); the first match wins.
  // Fails with "Search error: {}" when the regex engine gave up on the text.
  std::expected<bool, std::string> match_into(std::string_view text, std::uint64_t line_number, Rows& out,
                                              RunStats& stats);

 private:
  struct Scoped {
    char letter;
    regex::Regex re;
  };
  std::vector<Scoped> patterns_;
  regex::Captures caps_;
};

// Either matcher behind one face, for scans that serve both kinds of node.
class RowScanner {
 public:
  explicit RowScanner(SingleMatcher m) : single_(std::move(m)) {}
  explicit RowScanner(MultiMatcher m) : multi_(std::move(m)) {}
  bool is_multi() const { return multi_.has_value(); }
  bool empty() const { return multi_ && multi_->empty(); }
  std::expected<bool, std::string> match_into(std::string_view text, std::uint64_t line_number, Rows& out,
                                              RunStats& stats) {
    if (single_) {
      ++stats.regexOps;
      return single_->match_into(text, line_number, out);
    }
    return multi_->match_into(text, line_number, out, stats);
  }

 private:
  std::optional<SingleMatcher> single_;
  std::optional<MultiMatcher> multi_;
};

}  // namespace regex_analysis::engine
