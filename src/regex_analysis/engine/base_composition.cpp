// Composing a capture's value with its "N.M" copies.
#include "regex_analysis/engine/base_composition.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace regex_analysis::executor {

BaseComposition build_base_composition(std::uint64_t n, const expressions::CaptureValues& capture_values) {
  const std::string n_key = std::to_string(n);
  BaseComposition out;
  auto base = capture_values.find(n_key);
  std::string base_value = base == capture_values.end() ? std::string() : base->second;
  std::vector<std::pair<std::uint64_t, const expressions::CaptureValues::value_type*>> copies;
  for (const auto& kv : capture_values)
    if (auto d = expressions::parse_duplicate_key(kv.first); d && d->first == n) copies.emplace_back(d->second, &kv);
  std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.text = base_value;
  out.parts.push_back({n_key, 0, out.text.size()});
  for (const auto& [m, kv] : copies) {
    std::size_t s = out.text.size();
    out.text += kv->second;
    out.parts.push_back({kv->first, s, out.text.size()});
  }
  return out;
}

}  // namespace regex_analysis::executor
