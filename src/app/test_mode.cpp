#include "app/test_mode.hpp"

#include <algorithm>

namespace test_mode {

PortCell PORT;

bool PortCell::set(std::optional<std::uint16_t> port) {
  std::lock_guard lock(mutex_);
  if (set_) return false;
  set_ = true;
  port_ = port;
  return true;
}

std::optional<std::uint16_t> PortCell::get() const {
  std::lock_guard lock(mutex_);
  return port_;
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
  if (text.find(kUnsafeEval) != std::string::npos) return;
  static const std::string kDirective = "script-src";
  std::string out;
  bool changed = false;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(kDirective, pos)) != std::string::npos; pos = hit + kDirective.size()) {
    out.append(text, pos, hit + kDirective.size() - pos);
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
  if (it == map.end()) it = map.emplace("script-src", std::vector<std::string>{"'self'"}).first;
  if (auto* list = std::get_if<std::vector<std::string>>(&it->second)) {
    if (std::find(list->begin(), list->end(), kUnsafeEval) == list->end()) list->push_back(kUnsafeEval);
  } else {
    auto& one = std::get<std::string>(it->second);
    if (one.find(kUnsafeEval) == std::string::npos) one += " 'unsafe-eval'";
  }
}

void register_test_mode_commands(app::CommandRegistry& registry) {
  registry.add("test_mode_status", app::Mode::Sync, [](const app::Args&, app::CommandContext&) -> app::Reply {
    if (auto port = PORT.get()) return app::Json(*port);
    return nullptr;
  });
}

}  // namespace test_mode
