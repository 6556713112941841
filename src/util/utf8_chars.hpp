// UTF-8 text as characters: decoding the character at a position and
// splitting a text into characters, an invalid byte counting as U+FFFD, as
// the actions read capture values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Decodes the character at s[i] (i < s.size()) into `cp` and answers its
// length; an invalid byte gives U+FFFD and length 1.
std::size_t utf8_char_at(std::string_view s, std::size_t i, char32_t& cp);

// One decoded character: its scalar value and its bytes in the text.
struct Utf8Char {
  char32_t cp;
  std::string_view bytes;
};
// Splits a text into characters; an invalid byte counts as one character
// (U+FFFD) so that no byte is lost.
std::vector<Utf8Char> utf8_chars(std::string_view s);

// The number of characters of a UTF-8 text: every byte that does not
// continue a sequence starts one.
inline std::uint64_t utf8_char_count(std::string_view s) {
  std::uint64_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace util
