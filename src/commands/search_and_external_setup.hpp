// Start-up of the file-search and external-command area: its registry in
// the shared state and its interface commands.
#pragma once

#include "command_layer/command_registry.hpp"

namespace commands {

void register_search_and_external_commands(command_layer::CommandRegistry& registry);
// Puts the external-command run registry (`CommandRunControl`) in the state.
void put_command_run_registry(command_layer::SharedState& state);

}  // namespace commands
