// The test a CSV export makes of every cell, written for its hot loop:
// whether a field goes out as it is (no double quote, comma, line feed or
// carriage return), and whether it also stands for itself in the body of
// a JSON string (printable ASCII but the backslash), tested a word of eight
// bytes at a time.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace regex_analysis::tables::csv_field {

namespace detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;

// Whether a byte of `w` is `c`; whether a byte is below `n` (n <= 0x80).
constexpr std::uint64_t has(std::uint64_t w, unsigned char c) {
  const std::uint64_t v = w ^ (kOnes * c);
  return (v - kOnes) & ~v & kHigh;
}
constexpr std::uint64_t has_below(std::uint64_t w, unsigned char n) { return (w - kOnes * n) & ~w & kHigh; }

constexpr bool csv_special(unsigned char c) { return c == '"' || c == ',' || c == '\n' || c == '\r'; }
constexpr bool json_special(unsigned char c) { return csv_special(c) || c < 0x20 || c >= 0x80 || c == '\\'; }

template <bool (*Special)(unsigned char)>
constexpr std::array<bool, 256> table() {
  std::array<bool, 256> t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = Special(static_cast<unsigned char>(c));
  return t;
}
inline constexpr auto kCsv = table<csv_special>();
inline constexpr auto kJson = table<json_special>();

// Whether no byte of `text` is special: each word tested by `word` (the
// last one read where the text ends), a text shorter than a word byte by
// byte by `bytes`.
template <class Word>
bool none(std::string_view text, const std::array<bool, 256>& bytes, Word word) {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n < 8) {
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) any |= bytes[static_cast<unsigned char>(p[i])];
    return !any;
  }
  auto at = [p](std::size_t i) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    return w;
  };
  for (std::size_t i = 0; i + 8 <= n; i += 8)
    if (word(at(i))) return false;
  return word(at(n - 8)) == 0;
}

}  // namespace detail

// The field needs no quotes.
inline bool is_plain(std::string_view text) {
  using namespace detail;
  return none(text, kCsv, [](std::uint64_t w) { return has(w, '"') | has(w, ',') | has(w, '\n') | has(w, '\r'); });
}

// The field needs no quotes, and escapes to itself in a JSON string.
inline bool is_plain_in_json(std::string_view text) {
  using namespace detail;
  return none(text, kJson, [](std::uint64_t w) {
    return has(w, '"') | has(w, ',') | has(w, '\\') | has_below(w, 0x20) | (w & kHigh);
  });
}

}  // namespace regex_analysis::tables::csv_field
