/*
 * Turns percent-delimited references in text into scopes, names and canonical keys. split_var_core
 * reads one reference, and both canonical_var_name and extract_scoped_var_refs rely on it, so a
 * spelling rule changed there alters both. The functions keep no state and return owned strings,
 * so results outlive the text passed in.
 */
#include "regex_analysis/expressions/variable_refs.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace regex_analysis::expressions {

namespace {
bool starts_with_ci(std::string_view s, char letter) {
  return s.size() >= 2 && (s[0] == letter || s[0] == letter - ('a' - 'A')) && s[1] == ':';
}
}  // namespace

std::optional<VarCore> split_var_core(std::string_view text) {
  std::string_view t = util::trim(text);
  if (t.empty()) return std::nullopt;
  // The size test keeps a lone "%" or "%%" as plain text, since neither has anything between its
  // signs.
  if (t.size() > 2 && t.front() == '%' && t.back() == '%') {
    t = util::trim(t.substr(1, t.size() - 2));
    if (t.empty()) return std::nullopt;
  }
  if (t.size() == 1) return VarCore{VarScope::None, std::string(t)};
  for (auto [letter, scope] : {std::pair{'g', VarScope::Global}, std::pair{'l', VarScope::Local}}) {
    if (starts_with_ci(t, letter)) {
      std::string_view rest = util::trim(t.substr(2));
      // "%G: %" trims down to no name and is refused, not treated as unscoped.
      if (rest.empty()) return std::nullopt;
      return VarCore{scope, std::string(rest)};
    }
  }
  return VarCore{VarScope::None, std::string(t)};
}

std::string global_name(std::string_view name) { return fmt::format("%g:{}%", name); }
std::string local_name(std::string_view name) { return fmt::format("%l:{}%", name); }

std::optional<std::string> canonical_var_name(std::string_view text, bool global) {
  auto core = split_var_core(text);
  if (!core) return std::nullopt;
  return global ? global_name(core->name) : local_name(core->name);
}

ScopedRefSet extract_scoped_var_refs(std::string_view text) {
  ScopedRefSet out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t i = text.find('%', pos);
    if (i == std::string_view::npos || i + 1 >= text.size()) break;
    std::size_t k = text.find('%', i + 1);
    if (k == std::string_view::npos) break;
    // An empty pair is not a reference: in "%%g:a%" the second sign, at index 1, becomes the
    // opener and yields "%g:a%".
    if (k == i + 1) {
      pos = i + 1;
      continue;
    }
    if (auto core = split_var_core(text.substr(i, k - i + 1))) {
      if (core->scope == VarScope::Global) out.emplace(ScopedVar::Global, global_name(core->name));
      else if (core->scope == VarScope::Local) out.emplace(ScopedVar::Local, local_name(core->name));
    }
    pos = k + 1;
  }
  return out;
}

}  // namespace regex_analysis::expressions
