/*
 * Reads capture keys of the forms "N" and "N.M" as numbers, orders them, and joins a capture's
 * text with its copies. The key functions all rest on the strict decimal parser, and the
 * composition uses the parsed copy number to put the copies in order.
 */
#include "regex_analysis/engine/capture_keys.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace regex_analysis::executor {

std::optional<std::uint64_t> parse_plain_decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Digits too large for 64 bits give no value rather than a wrapped one.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_duplicate_key(std::string_view key) {
  auto dot = key.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto n = parse_plain_decimal(key.substr(0, dot));
  auto m = parse_plain_decimal(key.substr(dot + 1));
  // Copy number 0 is refused, which leaves 0 free to mark a bare key in capture_key_sort_key.
  // "1.2.3" fails as well, because "2.3" is not a plain decimal.
  if (!n || !m || *m == 0) return std::nullopt;
  return std::pair{*n, *m};
}

std::pair<std::uint64_t, std::uint64_t> capture_key_sort_key(std::string_view key) {
  if (auto d = parse_duplicate_key(key)) return *d;
  // "3" becomes (3, 0) and so sorts just before "3.1".
  if (auto k = parse_plain_decimal(key)) return {*k, 0};
  return {9223372036854775807ULL, 0};
}

BaseComposition build_base_composition(std::uint64_t n, const CaptureValues& capture_values) {
  const std::string n_key = std::to_string(n);
  BaseComposition out;
  auto base = capture_values.find(n_key);
  std::string base_value = base == capture_values.end() ? std::string() : base->second;
  std::vector<std::pair<std::uint64_t, const std::pair<const std::string, std::string>*>> copies;
  for (const auto& kv : capture_values)
    if (auto d = parse_duplicate_key(kv.first); d && d->first == n) copies.emplace_back(d->second, &kv);
  std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.text = base_value;
  // A missing base still yields this first part, with an empty range.
  out.parts.push_back({n_key, 0, out.text.size()});
  for (const auto& [m, kv] : copies) {
    std::size_t s = out.text.size();
    out.text += kv->second;
    out.parts.push_back({kv->first, s, out.text.size()});
  }
  return out;
}

}  // namespace regex_analysis::executor
