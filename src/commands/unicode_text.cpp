/*
 * Lower-cases UTF-8 text in one pass, handling ASCII bytes directly and sending other code points
 * through utf8proc.
 */
#include "commands/unicode_text.hpp"

#include <utf8proc.h>

#include "util/text.hpp"
#include "util/utf8_chars.hpp"

namespace commands {

void unicode_lower_into(std::string_view s, std::string& out) {
  // `s` must not view into `out`, which is emptied before `s` is read.
  out.clear();
  // Only an estimate: U+023A takes two bytes, its lower-case form three.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    char32_t c;
    i += util::utf8_char_at(s, i, c);
    util::append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
}

std::string unicode_lower(std::string_view s) {
  std::string out;
  unicode_lower_into(s, out);
  return out;
}

}  // namespace commands
