#include "regex_analysis/reports/token_attrs.hpp"

#include <utf8proc.h>

#include "util/utf8_chars.hpp"

namespace regex_analysis::reports {

bool word_char_at(std::string_view s, std::size_t i, std::size_t& len) {
  char32_t cp = 0;
  len = util::utf8_char_at(s, i, cp);
  if (cp == U'_') return true;
  if (cp < 0x80) return (cp >= U'0' && cp <= U'9') || (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z');
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

TokenAttrs parse_pragma_attrs(std::string_view text) {
  TokenAttrs out;
  std::size_t i = 0;
  while (i < text.size()) {
    // The longest run of word characters starting here, then ="
    std::size_t j = i;
    std::size_t len = 0;
    while (j < text.size() && word_char_at(text, j, len)) j += len;
    if (j == i) {
      char32_t cp = 0;
      i += util::utf8_char_at(text, i, cp);
      continue;
    }
    if (j + 1 < text.size() && text[j] == '=' && text[j + 1] == '"') {
      std::size_t v = j + 2;
      std::size_t q = text.find('"', v);
      if (q == std::string_view::npos) q = text.size();
      out.insert_or_assign(std::string(text.substr(i, j - i)), std::string(text.substr(v, q - v)));
      i = q;
      continue;
    }
    // A match can only start at a word character, and a later start inside
    // the same run would end at the same place, so skip the whole run.
    i = j;
  }
  return out;
}

}  // namespace regex_analysis::reports
