// The interface commands of the agent server: mcp_start, mcp_stop,
// mcp_status, the selection and flag setters, clearing a conversation
// history, and minting a new stored token.
#pragma once

#include "command_layer/command_registry.hpp"

namespace mcp {

void register_mcp_commands(command_layer::CommandRegistry& registry);

}  // namespace mcp
