#include "regex/plain_text.hpp"

namespace regex {

namespace {

constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$";

bool printable(char c) { return c >= 0x20 && c < 0x7F; }
bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The plain character at `at`, which moves past it; nothing where a
// special character stands. A backslash before punctuation makes it
// plain; before a letter or digit it is a class, an anchor or a coded
// character.
std::optional<char> plain_at(std::string_view pattern, std::size_t& at) {
  const char c = pattern[at];
  if (c == '\\') {
    if (at + 1 == pattern.size()) return std::nullopt;
    const char e = pattern[at + 1];
    if (!printable(e) || alnum(e) || e == ' ') return std::nullopt;
    at += 2;
    return e;
  }
  if (!printable(c) || kSpecial.find(c) != std::string_view::npos) return std::nullopt;
  ++at;
  return c;
}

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
  for (std::size_t at = 0; at < pattern.size();) {
    const auto c = plain_at(pattern, at);
    if (!c) return std::nullopt;
    out.text += *c;
  }
  return out;
}

std::string anchored_prefix(std::string_view pattern) {
  std::string out;
  if (!pattern.starts_with('^') || pattern.find('|') != std::string_view::npos ||
      pattern.find("\\b") != std::string_view::npos || pattern.find("\\B") != std::string_view::npos)
    return out;
  std::size_t at = 1;
  std::size_t last = 0;  // where the last character stands in `out`
  while (at < pattern.size()) {
    const auto c = plain_at(pattern, at);
    if (!c) break;
    last = out.size();
    out += *c;
  }
  if (at < pattern.size() && std::string_view("*?{").find(pattern[at]) != std::string_view::npos) out.resize(last);
  return out;
}

}  // namespace regex
