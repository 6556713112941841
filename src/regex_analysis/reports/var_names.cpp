/*
 * Peels a name layer by layer, trimming again after each, then rebuilds the key, so " %L: count %
 * " ends as "%g:count%".
 */
#include "regex_analysis/reports/var_names.hpp"

#include <fmt/format.h>

#include "util/unicode_space.hpp"

namespace regex_analysis::reports {

std::string normalize_user_var_name(std::string_view name) {
  std::string_view s = util::trim_unicode(name);
  if (s.empty()) return {};
  if (s.size() >= 3 && s.front() == '%' && s.back() == '%') {
    s = util::trim_unicode(s.substr(1, s.size() - 2));
    if (s.empty()) return {};
  }
  // Other one-letter prefixes stay in the name: "x:count" becomes "%g:x:count%".
  if (s.size() >= 2 && s[1] == ':') {
    char c = s[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == 'g' || c == 'l' || c == 'u') {
      s = util::trim_unicode(s.substr(2));
      if (s.empty()) return {};
    }
  }
  return fmt::format("%g:{}%", s);
}

}  // namespace regex_analysis::reports
