#include "shell/host_choice.hpp"

#include <cstdlib>

#include <fmt/format.h>

namespace shell {

std::expected<HostKind, std::string> choose_host(const char* env, bool has_display, std::string_view launch_mode) {
  std::string_view v = env ? env : "";
  if (v == "window") return HostKind::Window;
  if (v == "headless") return HostKind::Headless;
  if (v == "none") return HostKind::None;
  if (!v.empty())
    return std::unexpected(fmt::format("SABLEMOOR_SHELL must be window, headless or none, not \"{}\"", v));
  // MCP server mode needs no page: the interface would only sit hidden.
  if (launch_mode == "mcpServer") return HostKind::None;
  if (has_display) return HostKind::Window;
  const bool batch = launch_mode == "headlessBatchFile" || launch_mode == "headlessLogSession";
  return batch ? HostKind::Headless : HostKind::None;
}

bool display_present() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace shell
