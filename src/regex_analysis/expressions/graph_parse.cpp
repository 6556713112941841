// The number rule of every capture text: decimal literals, then
// hexadecimal integers with or without their prefix.
#include "regex_analysis/expressions/graph_parse.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "util/unicode_space.hpp"

namespace regex_analysis::expressions {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `a` is folded, and only its ASCII letters, so `b` must be given in lower case.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Decimal literal: sign, digits with optional point (a digit on one side),
// optional exponent; or inf / infinity / nan.
std::optional<double> parse_decimal(std::string_view s) {
  // `body` loses the sign for the checks, while `s` keeps it for from_chars.
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    neg = body.front() == '-';
    body.remove_prefix(1);
  }
  if (iequals(body, "inf") || iequals(body, "infinity")) {
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (iequals(body, "nan")) {
    return neg ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  }
  // The whole shape is checked by hand before from_chars runs, so forms that from_chars would
  // accept by itself, such as "nan(1)", are turned away for want of a digit.
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
  }
  // "5." and ".5" pass with one digit on one side; "." alone does not.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
    // An exponent without digits is no decimal, yet the text may still be hexadecimal: "1e" fails
    // here and parse_hex then reads it as 30.
    if (exp_digits == 0) return std::nullopt;
  }
  // Any leftover character rejects the decimal reading: "12a" stops at the "a" and ends up as
  // hexadecimal 298.
  if (i != body.size()) return std::nullopt;
  // from_chars takes no leading '+'; the sign was checked above.
  std::string_view num = (s.front() == '+') ? s.substr(1) : s;
  double d = 0;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), d, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinity, too small zero, with the sign kept.
    auto e = body.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    if (tiny) return neg ? -0.0 : 0.0;
    return neg ? -HUGE_VAL : HUGE_VAL;
  }
  if (ec != std::errc() || p != num.data() + num.size()) return std::nullopt;
  return d;
}

// The two prefix loops run in this order once, so "0x0X1F" is 31, but "0X0x1F" keeps its inner
// "0x" and is refused. The sign is looked for only after the prefixes.
std::optional<double> parse_hex(std::string_view s) {
  while (s.starts_with("0x")) s.remove_prefix(2);
  while (s.starts_with("0X")) s.remove_prefix(2);
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t mag = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), mag, 16);
  // The digits must fill the rest of the text and fit 64 bits; a second sign stops the unsigned
  // read at once.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  constexpr std::uint64_t kMaxPos = std::uint64_t{1} << 63;  // magnitude of INT64_MIN
  if (neg) {
    if (mag > kMaxPos) return std::nullopt;
    // Handled apart because 2^63 cast to int64_t is already INT64_MIN, and negating that as a
    // double would give +2^63.
    if (mag == kMaxPos) return static_cast<double>(std::numeric_limits<std::int64_t>::min());
    return -static_cast<double>(static_cast<std::int64_t>(mag));
  }
  // The positive side ends one lower, at 2^63 - 1, so "0x8000000000000000" is no number while
  // "0x-8000000000000000" is one.
  if (mag >= kMaxPos) return std::nullopt;
  return static_cast<double>(static_cast<std::int64_t>(mag));
}

}  // namespace

std::optional<double> graph_parse_f64(std::string_view text) {
  std::string_view t = util::trim_unicode(text);
  if (t.empty()) return std::nullopt;
  // Decimal goes first, so "10" is ten and "1e3" is 1000, not hexadecimal 483.
  if (auto d = parse_decimal(t)) return d;
  return parse_hex(t);
}

}  // namespace regex_analysis::expressions
