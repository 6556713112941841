#include "shell/csp.hpp"

#include "util/text.hpp"

namespace shell::csp {

std::string complete_for_html(std::string_view policy, const std::vector<std::string>& script_hashes,
                              const std::optional<std::string>& script_nonce,
                              const std::optional<std::string>& style_nonce) {
  std::string out;
  std::size_t pos = 0;
  while (pos <= policy.size()) {
    std::size_t end = policy.find(';', pos);
    if (end == std::string_view::npos) end = policy.size();
    std::string directive(util::trim(policy.substr(pos, end - pos)));
    pos = end + 1;
    if (directive.empty()) continue;
    std::string_view name = std::string_view(directive).substr(0, directive.find(' '));
    if (name == "script-src") {
      for (auto& h : script_hashes) directive += " " + h;
      if (script_nonce) directive += " 'nonce-" + *script_nonce + "'";
    } else if (name == "style-src" && style_nonce) {
      directive += " 'nonce-" + *style_nonce + "'";
    }
    if (!out.empty()) out += "; ";
    out += directive;
  }
  return out;
}

}  // namespace shell::csp
