// Integer input of the actions in a named base.
#include "regex_analysis/actions/parse_with_base.hpp"

#include "util/unicode_space.hpp"

namespace regex_analysis::actions {

std::optional<expressions::numbers::i128> parse_with_base(std::string_view text, std::string_view base) {
  std::string_view t = util::trim_unicode(text);
  // The return ends the lambda at the first match, so "0x0x1f" still reaches the parser as "0x1f".
  // Prefixes are looked for only at the very front, so a sign before one, as in "-0x1f", leaves it
  // in place.
  auto strip = [&](std::initializer_list<std::string_view> prefixes) {
    for (auto p : prefixes)
      if (t.starts_with(p)) {
        t.remove_prefix(p.size());
        return;
      }
  };
  if (base == "hex") {
    strip({"0x", "0X", "&h", "&H"});
    return expressions::numbers::parse_i128(t, 16);
  }
  if (base == "binary") {
    strip({"0b", "0B", "&b", "&B"});
    return expressions::numbers::parse_i128(t, 2);
  }
  return expressions::numbers::parse_i128(t, 10);
}

}  // namespace regex_analysis::actions
