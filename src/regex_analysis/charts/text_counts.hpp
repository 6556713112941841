// Hash containers keyed by text that look up a string_view without making a
// string, so that counting rows allocates only for new keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace regex_analysis::charts {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// Index of `text` in order of first appearance, appending it when new.
template <class Labels>
std::uint32_t index_of(TextMap<std::uint32_t>& index, Labels& labels, std::string_view text) {
  if (auto it = index.find(text); it != index.end()) return it->second;
  const auto i = static_cast<std::uint32_t>(labels.size());
  labels.emplace_back(text);
  index.emplace(std::string(text), i);
  return i;
}

}  // namespace regex_analysis::charts
