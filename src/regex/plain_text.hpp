// Patterns that are plain text: ASCII characters that match themselves,
// perhaps anchored at the start and the end of the text. Their matches
// are found by comparing bytes, which answers what the engine answers
// at a fraction of its cost per text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace regex {

struct PlainText {
  std::string text;
  bool at_start = false;  // "^" before it
  bool at_end = false;    // "$" after it

  // Whether the engine would find a match of the pattern in `subject`.
  bool matches(std::string_view subject) const {
    if (at_start && at_end) return subject == text;
    if (at_start) return subject.starts_with(text);
    if (at_end) return subject.ends_with(text);
    return subject.find(text) != std::string_view::npos;
  }
};

// The pattern as plain text, when it is one as compiled without options:
// printable ASCII but the engine's special characters, which a backslash
// makes plain; nothing for any other pattern.
std::optional<PlainText> plain_text(std::string_view pattern);

// The text that every subject the pattern matches starts with, as far as
// it can be read off the pattern: after a leading "^", the plain text
// before the first special character (less the character a "*", "?" or
// "{" after it applies to). Empty for a pattern with a "|" anywhere or a
// word boundary (which the second engine may give up on). Subjects that
// do not start with it need not be matched.
std::string anchored_prefix(std::string_view pattern);

}  // namespace regex
