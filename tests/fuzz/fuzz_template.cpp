// Replacement templates: any template over a fixed row of captures, names,
// copies and scoped values; the recorded spans must lie inside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "regex_analysis/engine/replacement_template.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace regex_analysis::engine;
  std::string_view tmpl(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::string> captures{"", "alpha", "42", "é"};
  static const std::vector<std::optional<std::string>> names{std::nullopt, "host", std::nullopt, "u"};
  static const Compositions compositions{{1, {"alphaALPHA", {{"1", 0, 5}, {"1.1", 5, 10}}}}};
  static const NamedValues named{{"a.1", "alpha"}, {"a.host", "alpha"}, {"1.1", "ALPHA"}, {"%g:x%", "v"}};
  auto sub = substitute_with_positions(tmpl, captures, names, compositions, named, "the line");
  for (const auto& [key, spans] : sub.output_spans)
    for (const auto& [start, end] : spans)
      if (start > end || end > sub.text.size()) __builtin_trap();
  return 0;
}
