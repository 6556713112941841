/*
 * Edits content security policies without interpreting their sources. One function walks a policy
 * text directive by directive and appends hashes and nonces to the directives that are present;
 * the other adds 'unsafe-eval' in place, whether the policy is held as text or as a map.
 */
#include "shell/csp.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace shell::csp {

std::string complete_for_html(std::string_view policy, const std::vector<std::string>& script_hashes,
                              const std::optional<std::string>& script_nonce,
                              const std::optional<std::string>& style_nonce) {
  std::string out;
  std::size_t pos = 0;
  // A last directive without ";" sets pos to size + 1, which ends the loop. Empty pieces are
  // dropped, so "a; ;b" comes out as "a; b".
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

namespace {

// True when the "script-src" at `at` is a directive name: at the start of
// a directive and followed by a space, ";" or the end.
bool is_directive_name(const std::string& text, std::size_t at, std::size_t len) {
  std::size_t before = at;
  while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
  if (before > 0 && text[before - 1] != ';') return false;
  std::size_t after = at + len;
  return after == text.size() || text[after] == ' ' || text[after] == '\t' || text[after] == ';';
}

void relax_text(std::string& text) {
  // The quotes are part of the search, so 'wasm-unsafe-eval' does not count as a match.
  if (text.find(kUnsafeEval) != std::string::npos) return;
  static const std::string kDirective = "script-src";
  std::string out;
  bool changed = false;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(kDirective, pos)) != std::string::npos; pos = hit + kDirective.size()) {
    out.append(text, pos, hit + kDirective.size() - pos);
    // "script-src 'self'" becomes "script-src 'unsafe-eval' 'self'", while "script-src-elem" is
    // copied unchanged because "-" follows the match.
    if (is_directive_name(text, hit, kDirective.size())) {
      out += " 'unsafe-eval'";
      changed = true;
    }
  }
  out.append(text, pos);
  if (changed)
    text = std::move(out);
  else
    text += "; script-src 'self' 'unsafe-eval'";
}

}  // namespace

void relax_csp_for_bridge(std::optional<Csp>& csp) {
  if (!csp) return;
  if (auto* text = std::get_if<std::string>(&*csp)) {
    relax_text(*text);
    return;
  }
  auto& map = std::get<CspMap>(*csp);
  auto it = map.find("script-src");
  // Without script-src a browser falls back to default-src. The new directive replaces that
  // fallback for scripts, so it has to carry 'self' as well.
  if (it == map.end()) it = map.emplace("script-src", std::vector<std::string>{"'self'"}).first;
  if (auto* list = std::get_if<std::vector<std::string>>(&it->second)) {
    if (std::find(list->begin(), list->end(), kUnsafeEval) == list->end()) list->push_back(kUnsafeEval);
  } else {
    auto& one = std::get<std::string>(it->second);
    if (one.find(kUnsafeEval) == std::string::npos) one += " 'unsafe-eval'";
  }
}

}  // namespace shell::csp
