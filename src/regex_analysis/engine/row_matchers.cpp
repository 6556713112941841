/*
 * Turns a text that matches into a result row appended to the caller's list. The single matcher
 * can run a cheap yes-or-no test first and then takes the groups, while the multi matcher goes
 * straight to the groups of each pattern in turn and stops at the first hit. Both write groups
 * into a member buffer that the next search reuses, so a matcher carries state between calls and
 * its groups must be copied out before the next text.
 */
#include "regex_analysis/engine/row_matchers.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace regex_analysis::engine {

// groups_ is read from re_, not from the moved parameter, which works because re_ is declared
// before it. Unnamed groups are left out of named_.
SingleMatcher::SingleMatcher(regex::Regex re) : re_(std::move(re)), groups_(re_.captures_len()) {
  const auto& names = re_.capture_names();
  for (std::size_t g = 0; g < names.size(); ++g)
    if (names[g] && !names[g]->empty()) named_.emplace_back(g, *names[g]);
}

std::expected<SingleMatcher, std::string> SingleMatcher::compile(std::string_view pattern) {
  auto re = regex::Regex::compile(pattern);
  if (!re) return std::unexpected(fmt::format("Invalid regex: {}", re.error()));
  return SingleMatcher(std::move(*re));
}

namespace {
std::unexpected<std::string> search_error(const std::string& engine_text) {
  return std::unexpected(fmt::format("Search error: {}", engine_text));
}
}  // namespace

std::expected<bool, std::string> SingleMatcher::match_found(std::string_view text) {
  // Without groups beyond the whole match nothing is searched and the answer is true, so the
  // caller must already know that the text matches. caps_ is not updated in this case.
  if (groups_ <= 1) return true;
  auto found = re_.try_find(text, caps_);
  if (!found) return search_error(found.error());
  return *found;
}

std::expected<bool, std::string> SingleMatcher::match_into(std::string_view text, std::uint64_t line_number,
                                                           Rows& out) {
  // The match-only test rejects most lines; groups are taken only on a
  // match, unless looking for them rejects a text as soon.
  if (!re_.groups_anchored()) {
    auto matched = re_.try_is_match(text);
    if (!matched) return search_error(matched.error());
    if (!*matched) return false;
  }
  return found_into(text, line_number, out);
}

std::expected<bool, std::string> SingleMatcher::found_into(std::string_view text, std::uint64_t line_number,
                                                           Rows& out) {
  const std::size_t groups = groups_;
  auto matched = match_found(text);
  // Returning before the row is appended leaves `out` untouched on a miss or an error.
  if (!matched || !*matched) return matched;
  ResultLine& row = out.emplace_back();
  row.lineNumber = line_number;
  row.displayText.assign(text);
  // Slot 0 exists but stays empty, so that captures[g] lines up with group g; the whole text is in
  // displayText.
  row.captures.resize(groups);
  for (std::size_t g = 1; g < groups; ++g) row.captures[g].assign(caps_.text(text, g));
  // Named groups that are empty or took no part get no entry, unlike in MultiMatcher, which stores
  // empty values as well.
  for (const auto& [g, name] : named_)
    if (!row.captures[g].empty()) row.scopedCaptures[name] = row.captures[g];
  return true;
}

MultiMatcher MultiMatcher::compile(const std::vector<std::string>& patterns, RunStats& stats) {
  MultiMatcher m;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    std::string_view trimmed = util::trim(patterns[p]);
    if (trimmed.empty()) continue;
    // The letter follows the position in the given list, counting skipped patterns: for "x",
    // blank, "y" the letters in use are a and c.
    const char letter = static_cast<char>(97 + p);
    auto re = regex::Regex::compile(trimmed);
    if (!re) {
      stats.warnings.push_back(fmt::format("Pattern '{}' (scope '{}') failed to compile: {} — pattern skipped.",
                                           trimmed, letter, re.error()));
      continue;
    }
    m.patterns_.push_back({letter, std::move(*re)});
  }
  return m;
}

std::expected<bool, std::string> MultiMatcher::match_into(std::string_view text, std::uint64_t line_number, Rows& out,
                                                          RunStats& stats) {
  for (auto& p : patterns_) {
    ++stats.regexOps;
    auto found = p.re.try_find(text, caps_);
    // An error ends the whole attempt; later patterns are not tried on this text.
    if (!found) return search_error(found.error());
    if (!*found) continue;
    ResultLine& row = out.emplace_back();
    row.lineNumber = line_number;
    row.displayText.assign(text);
    const auto& names = p.re.capture_names();
    const std::string prefix(1, p.letter);
    for (std::size_t g = 0; g < p.re.captures_len(); ++g) {
      std::string v(caps_.text(text, g));
      if (g < names.size() && names[g] && !names[g]->empty()) {
        row.scopedCaptures[prefix + "." + *names[g]] = v;
        // try_emplace keeps a bare name that is already set, while the prefixed entry above is
        // overwritten. Pattern b with group 1 named "id" yields "b.id", "id" and "b.1"; the last
        // takes `v` by move, so it has to come last.
        row.scopedCaptures.try_emplace(*names[g], v);
      }
      row.scopedCaptures[prefix + "." + std::to_string(g)] = std::move(v);
    }
    return true;
  }
  return false;
}

}  // namespace regex_analysis::engine
