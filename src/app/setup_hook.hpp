// The set-up hook: runs once the event loop runs and the window "main"
// exists. It adapts the window to the launch mode, records the resource
// folder for the report fonts, removes what earlier runs left behind, and in
// MCP server mode starts the agent server.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/cli_launch.hpp"
#include "command_layer/shared_state.hpp"
#include "shell/main_window.hpp"

namespace app {

// The four values copied from the launch configuration when the hook is
// installed.
struct SetupValues {
  std::optional<std::uint16_t> test_mode_port;
  std::uint16_t mcp_port = 7447;
  bool headless = false;
  bool mcp_mode = false;

  static SetupValues from(const cli_launch::LaunchConfig& c) {
    return {c.test_mode_port, c.mcp_port, c.headless, c.mcp_mode};
  }
};

// What the hook needs of the shell besides the window.
struct SetupShell {
  shell::MainWindow* window = nullptr;  // the window "main", when there is one
  // Grants the automation bridge its permissions (test mode); answers the
  // shell's refusal.
  std::function<std::expected<void, std::string>()> grant_test_capability;
  // The folder that holds what is installed with the program.
  std::function<std::expected<std::filesystem::path, std::string>()> resource_dir;
  // Called once the agent server of MCP server mode failed to start and its
  // line is written; none: the process runs on without it.
  std::function<void()> agent_server_failed;
};

inline constexpr const char* kSpillDirectoryKey = "spillDirectory";
inline constexpr std::uint64_t kSpillSweepAgeSecs = 604'800;

std::expected<void, std::string> run_setup_hook(const SetupValues& values, command_layer::SharedState& state,
                                                SetupShell& shell);

// The folder of the running executable.
std::expected<std::filesystem::path, std::string> executable_dir();

// Inside double quotes, backslashes and quotes escaped by a backslash.
std::string quoted_path(const std::filesystem::path& p);

// The resource folder the hook recorded in the shared state (once), if any.
std::optional<std::filesystem::path> recorded_resource_dir(const command_layer::SharedState& state);

}  // namespace app
