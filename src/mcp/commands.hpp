// The interface commands of the agent server: mcp_start, mcp_stop,
// mcp_status, the selection and flag setters, clearing a conversation
// history, minting a new stored token, and the batch of workspaces that the
// interface's workspace manager loaded.
#pragma once

#include "command_layer/command_registry.hpp"

namespace mcp {

void register_mcp_commands(command_layer::CommandRegistry& registry);

}  // namespace mcp
