/*
 * Reads capture keys as numbers so that they order by value, not by text: "2" gives (2, 0), its
 * copy "2.1" gives (2, 1), and both come before "10".
 */
#include "regex_analysis/expressions/capture_keys.hpp"

#include <charconv>

namespace regex_analysis::expressions {

std::optional<std::uint64_t> parse_plain_decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // Refuses a second sign as well, as in "++5".
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A number past 64 bits, such as 18446744073709551616, ends here.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_duplicate_key(std::string_view key) {
  auto dot = key.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto n = parse_plain_decimal(key.substr(0, dot));
  // A second dot falls into this half and fails the digit check, so "1.2.3" is no copy key.
  auto m = parse_plain_decimal(key.substr(dot + 1));
  if (!n || !m || *m == 0) return std::nullopt;
  return std::pair{*n, *m};
}

std::pair<std::uint64_t, std::uint64_t> capture_key_sort_key(std::string_view key) {
  if (auto d = parse_duplicate_key(key)) return *d;
  if (auto k = parse_plain_decimal(key)) return {*k, 0};
  return {9223372036854775807ULL, 0};
}

}  // namespace regex_analysis::expressions
