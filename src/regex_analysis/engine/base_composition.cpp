// Composing a capture's value with its "N.M" copies.
#include "regex_analysis/engine/base_composition.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace regex_analysis::engine {

void append_composition_part(BaseComposition& out, const std::string& key, std::string_view value) {
  // Taken before the append, so the part covers the half-open range from start to the new size. An
  // empty value still gets a part, with start equal to end.
  const std::size_t start = out.text.size();
  out.text += value;
  out.parts.push_back({key, start, out.text.size()});
}

BaseComposition build_base_composition(std::uint64_t n, const expressions::CaptureValues& capture_values) {
  const std::string n_key = std::to_string(n);
  BaseComposition out;
  auto base = capture_values.find(n_key);
  const std::string_view base_value = base == capture_values.end() ? std::string_view() : base->second;
  std::vector<std::pair<std::uint64_t, const expressions::CaptureValues::value_type*>> copies;
  for (const auto& kv : capture_values)
    if (auto d = expressions::parse_duplicate_key(kv.first); d && d->first == n) copies.emplace_back(d->second, &kv);
  // Orders by the number after the dot, not by key text, which would put "1.10" before "1.2".
  std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The base always comes first, even when missing: "1"="ab", "1.1"="c" and "1.2"="d" compose to
  // "abcd" with ranges 0-2, 2-3 and 3-4.
  append_composition_part(out, n_key, base_value);
  for (const auto& [m, kv] : copies) append_composition_part(out, kv->first, kv->second);
  return out;
}

}  // namespace regex_analysis::engine
