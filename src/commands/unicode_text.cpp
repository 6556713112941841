#include "commands/unicode_text.hpp"

#include <utf8proc.h>

namespace commands {
namespace {

bool is_white_space(utf8proc_int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The code point at s[i] and its length; invalid bytes give -1 and 1.
utf8proc_ssize_t next(std::string_view s, std::size_t i, utf8proc_int32_t& c) {
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                        static_cast<utf8proc_ssize_t>(s.size() - i), &c);
  if (n <= 0) {
    c = -1;
    return 1;
  }
  return n;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    utf8proc_int32_t c;
    auto n = next(s, b, c);
    if (!is_white_space(c)) break;
    b += static_cast<std::size_t>(n);
  }
  std::size_t e = s.size();
  while (e > b) {
    // Step back to the start of the last code point.
    std::size_t k = e - 1;
    while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
    utf8proc_int32_t c;
    auto n = next(s, k, c);
    if (k + static_cast<std::size_t>(n) != e || !is_white_space(c)) break;
    e = k;
  }
  return s.substr(b, e - b);
}

void unicode_lower_into(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    utf8proc_int32_t c;
    auto n = next(s, i, c);
    i += static_cast<std::size_t>(n);
    if (c < 0) c = 0xFFFD;
    utf8proc_uint8_t buf[4];
    auto len = utf8proc_encode_char(utf8proc_tolower(c), buf);
    out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(len));
  }
}

std::string unicode_lower(std::string_view s) {
  std::string out;
  unicode_lower_into(s, out);
  return out;
}

}  // namespace commands
