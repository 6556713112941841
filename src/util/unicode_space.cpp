/*
 * Measures white space at either end of UTF-8 text by decoding the character there, then trims or
 * skips by that length. A length of 0 stops the trimming and skipping, which covers empty text
 * and, through U+FFFD, invalid bytes.
 */
#include "util/unicode_space.hpp"

#include "util/utf8_chars.hpp"

namespace util {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::size_t white_space_at(std::string_view s) {
  if (s.empty()) return 0;
  char32_t cp;
  const std::size_t n = utf8_char_at(s, 0, cp);
  return is_unicode_space(cp) ? n : 0;
}

std::size_t white_space_before_end(std::string_view s) {
  // The last character starts at the last byte that is not a continuation
  // byte, at most three bytes before it; it counts only if it ends `s`.
  for (std::size_t back = 1; back <= 4 && back <= s.size(); ++back) {
    const std::size_t at = s.size() - back;
    if ((static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) continue;
    char32_t cp;
    const std::size_t n = utf8_char_at(s, at, cp);
    // E3 80 80 (U+3000) is found at back 3 with length 3 and counts. C2 A0 80 also stops at back
    // 3, but its character is 2 bytes long, so the stray last byte ends the trimming.
    return n == back && is_unicode_space(cp) ? n : 0;
  }
  return 0;
}

std::string_view trim_unicode_start(std::string_view s) {
  while (std::size_t n = white_space_at(s)) s.remove_prefix(n);
  return s;
}

std::string_view trim_unicode_end(std::string_view s) {
  while (std::size_t n = white_space_before_end(s)) s.remove_suffix(n);
  return s;
}

std::string_view trim_unicode(std::string_view s) { return trim_unicode_end(trim_unicode_start(s)); }

std::size_t skip_white_space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const std::size_t n = white_space_at(s.substr(i));
    if (n == 0) break;
    i += n;
  }
  return i;
}

}  // namespace util
