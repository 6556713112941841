// Builds the shared state in its start-up order and registers the handlers
// of every area that has landed.
#pragma once

#include <memory>

#include "app/cli_launch.hpp"
#include "command_layer/command_registry.hpp"

namespace app {

// Open-file registry, external-command run registry, analysis-session
// registry, run control, spill file ledger, launch configuration, the pool
// of asynchronous commands: in this order.
void build_shared_state(command_layer::SharedState& state, const cli_launch::LaunchConfig& config);

void register_all_commands(command_layer::CommandRegistry& registry);

}  // namespace app
