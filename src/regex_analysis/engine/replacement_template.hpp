// Replacement templates: one left-to-right pass that fills capture references
// ($1, $name, $a.1, $1.2, ...) and records where each value landed in the
// output, so that capture colours can follow the capture into the new line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace regex_analysis::engine {

// One key's byte range inside a composed capture text, end exclusive.
struct CompositionPart {
  std::string key;
  std::size_t start = 0;
  std::size_t end = 0;
};

// A capture's value followed by its copies, as one text with the parts marked.
struct BaseComposition {
  std::string text;
  std::vector<CompositionPart> parts;
};

using Span = std::pair<std::size_t, std::size_t>;
using OutputSpans = std::unordered_map<std::string, std::vector<Span>>;
using Compositions = std::unordered_map<std::uint64_t, BaseComposition>;
using NamedValues = std::unordered_map<std::string, std::string>;
// Answers the value stored under a key, or null.
using NamedLookup = std::function<const std::string*(std::string_view)>;

struct Substitution {
  std::string text;
  OutputSpans output_spans;
};

// With `record_spans` off only the text is built (`output_spans` stays empty).
Substitution substitute_with_positions(std::string_view tmpl,
                                       const std::vector<std::string>& captures,
                                       const std::vector<std::optional<std::string>>& capture_names,
                                       const Compositions& compositions,
                                       const NamedLookup& named_values,
                                       std::string_view fallback_text, bool record_spans = true);

Substitution substitute_with_positions(std::string_view tmpl,
                                       const std::vector<std::string>& captures,
                                       const std::vector<std::optional<std::string>>& capture_names,
                                       const Compositions& compositions,
                                       const NamedValues& named_values,
                                       std::string_view fallback_text);

// Lookup over any map from text to text keyed by std::string.
template <class Map>
NamedLookup lookup_in(const Map& map) {
  return [&map](std::string_view key) -> const std::string* {
    if constexpr (requires { map.find(key); }) {
      auto it = map.find(key);
      return it == map.end() ? nullptr : &it->second;
    } else {
      auto it = map.find(std::string(key));
      return it == map.end() ? nullptr : &it->second;
    }
  };
}

}  // namespace regex_analysis::engine
