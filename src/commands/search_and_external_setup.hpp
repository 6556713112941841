// Start-up of the file-search and external-command area: its registry in
// the shared state and its interface commands.
#pragma once

#include "app/command_registry.hpp"

namespace commands {

void register_search_and_external_commands(app::CommandRegistry& registry);
// Puts the external-command run registry (`CommandRunControl`) in the state.
void put_command_run_registry(app::SharedState& state);

}  // namespace commands
