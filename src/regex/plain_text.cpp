#include "regex/plain_text.hpp"

namespace regex {

namespace {

constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$";

bool printable(char c) { return c >= 0x20 && c < 0x7F; }
bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<PlainText> plain_text(std::string_view pattern) {
  PlainText out;
  if (pattern.starts_with('^')) {
    out.at_start = true;
    pattern.remove_prefix(1);
  }
  // A "$" at the end anchors unless a backslash before it makes it plain
  // (an even run of backslashes is plain backslashes).
  if (pattern.ends_with('$')) {
    std::size_t slashes = 0;
    while (slashes + 1 < pattern.size() && pattern[pattern.size() - 2 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) {
      out.at_end = true;
      pattern.remove_suffix(1);
    }
  }
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      // A backslash before punctuation makes it plain; before a letter or
      // digit it is a class, an anchor or a coded character.
      if (i + 1 == pattern.size() || !printable(pattern[i + 1]) || alnum(pattern[i + 1]) || pattern[i + 1] == ' ')
        return std::nullopt;
      out.text += pattern[++i];
      continue;
    }
    if (!printable(c) || kSpecial.find(c) != std::string_view::npos) return std::nullopt;
    out.text += c;
  }
  return out;
}

}  // namespace regex
