// Capture-reference and sampling rules of the charts.
#include "regex_analysis/charts/chart_values.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::charts {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::uint64_t> unsigned_decimal(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

const std::string* scoped(const model::ResultLine& row, std::string_view name) {
  if (row.scopedCaptures.empty()) return nullptr;
  auto it = row.scopedCaptures.find(std::string(name));
  return it == row.scopedCaptures.end() ? nullptr : &it->second;
}

}  // namespace

std::string_view graph_capture_value(const model::ResultLine& row, std::string_view reference) {
  std::string_view t = util::trim_unicode(reference);
  std::string_view s = t;
  while (s.starts_with('$')) s.remove_prefix(1);
  if (s.empty() || s == "0") return row.displayText;
  if (s.starts_with('[') && t.ends_with(']') && s.size() >= 2) {
    std::string_view inner = s.substr(1, s.size() - 2);
    while (true) {
      auto comma = inner.find(',');
      std::string_view item = util::trim_unicode(inner.substr(0, comma));
      if (const std::string* sc = scoped(row, item); sc && !sc->empty()) return *sc;
      if (auto n = unsigned_decimal(item); n && *n < row.captures.size() && !row.captures[*n].empty()) {
        return row.captures[*n];
      } else if (n && *n == 0 && !row.displayText.empty()) {
        // The searches leave entry 0 empty: capture 0 is the row's text.
        return row.displayText;
      }
      if (comma == std::string_view::npos) break;
      inner.remove_prefix(comma + 1);
    }
    return {};
  }
  if (const std::string* sc = scoped(row, s)) return *sc;
  auto n = unsigned_decimal(s);
  if (!n) return {};
  if (*n >= 1 && *n < row.captures.size() && !row.captures[*n].empty()) return row.captures[*n];
  return row.displayText;
}

std::vector<std::reference_wrapper<const model::ResultLine>> graph_sample(
    const std::vector<model::ResultLine>& rows, std::uint64_t limit) {
  const std::uint64_t n = rows.size();
  const std::uint64_t k = graph_sample_count(n, limit);
  std::vector<std::reference_wrapper<const model::ResultLine>> out;
  out.reserve(k);
  for (std::uint64_t i = 0; i < k; ++i) out.push_back(std::cref(rows[graph_sample_position(n, limit, i)]));
  return out;
}

}  // namespace regex_analysis::charts
