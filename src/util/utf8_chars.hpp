// UTF-8 text as characters: splitting a text into decoded characters (an
// invalid byte counts as U+FFFD) and trimming by the Unicode White_Space
// property on those characters, as the actions read capture values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

bool is_unicode_space(char32_t c);
// Trims Unicode white space at the start, the end or both.
std::string_view trim_unicode(std::string_view s);
std::string_view trim_unicode_start(std::string_view s);
std::string_view trim_unicode_end(std::string_view s);

// One decoded character: its scalar value and its bytes in the text.
struct Utf8Char {
  char32_t cp;
  std::string_view bytes;
};
// Splits a text into characters; an invalid byte counts as one character
// (U+FFFD) so that no byte is lost.
std::vector<Utf8Char> utf8_chars(std::string_view s);

}  // namespace util
