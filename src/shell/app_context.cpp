/*
 * Assembles the application context from the built-in file table and the policy constant, and
 * renders a policy as text. Building throws when the table cannot be had or lacks /index.html.
 */
#include "shell/app_context.hpp"

#include <stdexcept>

#include "shell/csp.hpp"

namespace shell {

std::string AppContext::policy_text() const {
  if (!csp) return {};
  if (auto* text = std::get_if<std::string>(&*csp)) return *text;
  std::string out;
  for (auto& [name, sources] : std::get<csp::CspMap>(*csp)) {
    // The separator goes in only once there is text before it: a with "x" and b with ["y", "z"]
    // give "a x; b y z".
    if (!out.empty()) out += "; ";
    out += name;
    if (auto* one = std::get_if<std::string>(&sources)) {
      out += " " + *one;
    } else {
      for (auto& s : std::get<std::vector<std::string>>(sources)) out += " " + s;
    }
  }
  return out;
}

AppContext build_app_context() {
  auto files = embedded_files::Table::builtin();
  if (!files) throw std::runtime_error(files.error());
  if (!files->find("/index.html")) throw std::runtime_error("the interface files hold no /index.html");
  AppContext ctx{.identity = {}, .window = {}, .csp = csp::Csp(std::string(csp::kPolicy)),
                 .files = std::move(*files)};
  return ctx;
}

}  // namespace shell
