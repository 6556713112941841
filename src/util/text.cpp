/*
 * Trims, compares, checks, repairs and escapes byte strings without regard to the locale.
 * utf8_step is the one judge of what is well-formed: is_valid_utf8 stops at the first sequence it
 * rejects, while to_valid_utf8 replaces that sequence and goes on by the length reported. trim and
 * without_utf8_bom return views into the caller's text, so that text must outlive them.
 */
#include "util/text.hpp"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace util {

std::string_view trim(std::string_view s) {
  auto is_ws = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = s.size();
  while (b < e && is_ws(s[b])) ++b;
  while (e > b && is_ws(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string_view without_utf8_bom(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  return s;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only A to Z are folded; other bytes must match exactly, so accented letters still differ by
  // case.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool is_ascii(std::string_view s) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const char* p = s.data();
  const std::size_t n = s.size();
  auto word = [p](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, p + at, 8);
    return w;
  };
  // word(n - 8) below needs at least 8 bytes, so shorter text, the empty one too, is looked at
  // byte by byte.
  if (n < 8) {
    unsigned char any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    return (any & 0x80) == 0;
  }
  // Whole words, four at a time between looks, and the last word read where
  // it ends (overlapping the one before) rather than byte by byte.
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    if ((word(i) | word(i + 8) | word(i + 16) | word(i + 24)) & kHigh) return false;
  // With n = 45 the loop above ends at 32; this word covers bytes 37 to 44 and the next loop 32 to
  // 39, so no byte is missed.
  std::uint64_t any = word(n - 8);
  for (; i + 8 <= n; i += 8) any |= word(i);
  return (any & kHigh) == 0;
}

Utf8Step utf8_step(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {1, true};
  std::size_t want = 0;
  unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
  // The narrowed ranges shut out overlong forms (E0, F0), surrogates (ED) and values above
  // U+10FFFF (F4).
  if (c >= 0xC2 && c <= 0xDF) want = 2;
  else if (c == 0xE0) { want = 3; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) want = 3;
  else if (c == 0xED) { want = 3; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) want = 3;
  else if (c == 0xF0) { want = 4; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) want = 4;
  else if (c == 0xF4) { want = 4; hi = 0x8F; }
  else return {1, false};
  // Counts the bytes that fit, so E2 82 followed by "A" gives length 2 and not valid, and the "A"
  // is read afresh. The length is at least 1, which keeps the callers' loops moving.
  std::size_t len = 1;
  while (len < want && i + len < s.size()) {
    const auto b = static_cast<unsigned char>(s[i + len]);
    if (len == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
    ++len;
  }
  return {len, len == want};
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Runs of ASCII eight bytes at a time.
    std::uint64_t w;
    if (i + 8 <= s.size() && (std::memcpy(&w, s.data() + i, 8), (w & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    const Utf8Step step = utf8_step(s, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // One U+FFFD for each maximal invalid subpart.
    const Utf8Step step = utf8_step(s, i);
    if (step.valid)
      out.append(s.data() + i, step.length);
    else
      out += "\xEF\xBF\xBD";
    i += step.length;
  }
  return out;
}

// The first byte carries the length and the top bits, each later one six bits more: U+20AC becomes
// E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  // An empty pattern would be found at the same place for ever.
  if (what.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  // The search goes on after the match and not in the inserted text: "aaa" with "aa" replaced by
  // "b" gives "ba".
  for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos; from = at + what.size()) {
    out.append(text.substr(from, at - from));
    out.append(with);
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace util
