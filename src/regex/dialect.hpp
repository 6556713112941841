// The pattern dialect of the built-in engine, rewritten into RE2 syntax:
// `(?<n>…)` becomes `(?P<n>…)`, `\d \w \s`, their negations and the POSIX
// classes become explicit Unicode classes, `(?x)` white space and comments
// are removed here, class set operations are refused, and the nesting depth
// is limited. PCRE2 gets its own copy with \b and \B as look-arounds.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace regex::dialect {

inline constexpr std::size_t kNestLimit = 250;

struct Translated {
  std::string pattern;            // RE2 syntax
  std::string pcre2_pattern;      // the same for PCRE2, \b and \B spelt out
  bool word_boundary = false;     // uses \b or \B outside a class
  bool text_anchors = false;      // uses \A, \z or \C, or turns multi-line off
  // A group is repeated: the engines differ on a repetition's last, empty
  // pass (its groups, and so the match that follows).
  bool repeated_groups = false;
};

// Rewrites a pattern; the error is the text that follows "Invalid regex: ".
std::expected<Translated, std::string> translate(std::string_view pattern);

}  // namespace regex::dialect
