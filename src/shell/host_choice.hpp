// Which page host runs: SABLEMOOR_SHELL=window|headless|none; by default
// none in MCP server mode, else the window when a display is there, else
// headless Chromium for the headless batch modes (their page must run) and
// none otherwise.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace shell {

enum class HostKind { Window, Headless, None };

// `env` is the variable's value (null when unset); `has_display` tells
// whether DISPLAY or WAYLAND_DISPLAY names a display; `launch_mode` is the
// launch configuration's mode ("normal", "headlessBatchFile", ...).
std::expected<HostKind, std::string> choose_host(const char* env, bool has_display, std::string_view launch_mode);

bool display_present();

}  // namespace shell
