// The agent server's batch from a workspace file named on the command line
// in MCP server mode: each log entry opened with a session (and its filter
// file loaded); entries that cannot be opened are kept as failed ones.
#pragma once

#include <filesystem>

#include "command_layer/command_registry.hpp"

namespace app {

// Reads the workspace file and makes its entries the process's batch; a file
// that cannot be read leaves the batch empty and says why on standard error.
void load_workspace_batch(command_layer::CommandRegistry& registry, const std::filesystem::path& file);

}  // namespace app
