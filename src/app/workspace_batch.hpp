// The agent server's batch from a workspace file named on the command line
// in MCP server mode: each log entry opened with a session (and its filter
// file loaded); entries that cannot be opened are kept as failed ones.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "command_layer/command_registry.hpp"

namespace app {

// Reads the workspace file and makes its entries the process's batch;
// answers why when the file cannot be read as a workspace (missing, not a
// regular file, too large, not a workspace), the batch then left as it was.
std::expected<void, std::string> load_workspace_batch(command_layer::CommandRegistry& registry,
                                                     const std::filesystem::path& file);

}  // namespace app
