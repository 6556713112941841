// Normalisation: whole-token rules first, then three replace-all passes
// with patterns compiled once per process.
#include "regex_analysis/discovery/normalise.hpp"

#include <algorithm>

#include "regex/regex.hpp"

namespace regex_analysis::discovery::suggest {

namespace {

// Reduces a token to its shape, so that tokens with different numbers compare equal. A token that
// is a number as a whole, bare or in square brackets, gets its placeholder at once. Other tokens
// go through the replacement passes, which rewrite the number runs inside the text, each pass
// working on the result of the one before.
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex_or_low_line(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_'; }

bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), digit); }
// The text after the first dot must be digits to the end, so 1.2.3 is not a decimal. It reaches
// the replacement passes instead and becomes {FLOAT}.{INT}.
bool decimal(std::string_view s) {
  const auto dot = s.find('.');
  return dot != std::string_view::npos && all_digits(s.substr(0, dot)) && all_digits(s.substr(dot + 1));
}

const regex::Regex& compiled(int which) {
  static const regex::Regex hex = *regex::Regex::compile("0[xX][0-9a-fA-F_]+");
  static const regex::Regex dec = *regex::Regex::compile("\\d+\\.\\d+");
  static const regex::Regex num = *regex::Regex::compile("\\d+");
  return which == 0 ? hex : which == 1 ? dec : num;
}

std::string replace_all(const regex::Regex& re, const std::string& text, std::string_view with) {
  std::string out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto m = re.find_span(text, pos);
    if (!m) break;
    out.append(text, pos, m->first - pos);
    out += with;
    pos = m->second > m->first ? m->second : m->second + 1;
  }
  if (pos < text.size()) out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace

std::string normalise_compound(std::string_view token) {
  // Without a digit byte of any script (ASCII digits, or a byte of a
  // multi-byte character) none of the three patterns can match.
  if (std::none_of(token.begin(), token.end(), [](char c) { return digit(c) || static_cast<unsigned char>(c) >= 0x80; }))
    return std::string(token);
  std::string s(token);
  // The order matters: with integers first, the 0 of 0x1F would be taken alone and 2.50 would
  // split into two integers. Placeholders hold no digits, so later passes leave them alone:
  // id=0x1F,t=2.50 becomes id={HEX},t={FLOAT}.
  s = replace_all(compiled(0), s, "{HEX}");
  s = replace_all(compiled(1), s, "{FLOAT}");
  s = replace_all(compiled(2), s, "{INT}");
  return s;
}

std::string normalise_token(std::string_view s) {
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']' && s.size() > 2) {
    const std::string_view inner = s.substr(1, s.size() - 2);
    if (decimal(inner) && std::count(inner.begin(), inner.end(), '.') == 1) return "[{FLOAT}]";
    if (all_digits(inner)) return "[{INT}]";
  }
  // The length check leaves a bare 0x to the passes, where it becomes {INT}x.
  if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
      std::all_of(s.begin() + 2, s.end(), hex_or_low_line))
    return "{HEX}";
  if (decimal(s)) return "{FLOAT}";
  if (all_digits(s)) return "{INT}";
  return normalise_compound(s);
}

}  // namespace regex_analysis::discovery::suggest
