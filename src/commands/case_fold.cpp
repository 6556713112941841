#include "commands/case_fold.hpp"

#include <utf8proc.h>

#include "util/text.hpp"
#include "util/utf8_chars.hpp"

namespace commands {

void case_fold_into(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  std::size_t i = 0;
  utf8proc_int32_t folded[8];
  while (i < s.size()) {
    // A run of ASCII folds byte by byte, in one go.
    std::size_t j = i;
    while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
    if (j > i) {
      const std::size_t at = out.size();
      out.resize(at + (j - i));
      for (std::size_t k = i; k < j; ++k) {
        const char c = s[k];
        out[at + k - i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      }
      i = j;
      continue;
    }
    char32_t c;
    i += util::utf8_char_at(s, i, c);
    // The full folding of one code point (at most three code points).
    int last = 0;
    utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), folded, 8, UTF8PROC_CASEFOLD, &last);
    if (n <= 0 || n > 8) {
      util::append_utf8(out, c);
      continue;
    }
    for (utf8proc_ssize_t k = 0; k < n; ++k) util::append_utf8(out, static_cast<char32_t>(folded[k]));
  }
}

std::string case_fold(std::string_view s) {
  std::string out;
  case_fold_into(s, out);
  return out;
}

}  // namespace commands
