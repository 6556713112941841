#include "regex_analysis/commands/user_var_name.hpp"

#include "util/text.hpp"

namespace regex_analysis::commands {

std::string normalize_user_var_name(std::string_view name) {
  std::string_view s = util::trim(name);
  if (s.size() >= 3 && s.front() == '%' && s.back() == '%') s = util::trim(s.substr(1, s.size() - 2));
  if (s.size() >= 2 && s[1] == ':') {
    const char c = s[0];
    if (c == 'g' || c == 'G' || c == 'l' || c == 'L' || c == 'u' || c == 'U') s = util::trim(s.substr(2));
  }
  if (s.empty()) return {};
  std::string out = "%g:";
  out += s;
  out += '%';
  return out;
}

}  // namespace regex_analysis::commands
