// The pattern dialect of the built-in engine, rewritten into RE2 syntax:
// `(?<n>…)` becomes `(?P<n>…)`, `\d \w \s` (and their negations) become
// Unicode classes, `(?x)` white space and comments are removed here, class
// set operations are refused, and the nesting depth is limited.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace regex::dialect {

inline constexpr std::size_t kNestLimit = 250;

struct Translated {
  std::string pattern;            // RE2 syntax
  bool word_boundary = false;     // uses \b or \B outside a class
  bool text_anchors = false;      // uses \A, \z or \C, or turns multi-line off
};

// Rewrites a pattern; the error is the text that follows "Invalid regex: ".
std::expected<Translated, std::string> translate(std::string_view pattern);

}  // namespace regex::dialect
