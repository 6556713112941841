// Builds the shared state in its start-up order and registers the handlers
// of every area that has landed.
#pragma once

#include <memory>

#include "app/cli_launch.hpp"
#include "app/command_registry.hpp"

namespace app {

// Open-file registry, external-command run registry, analysis-session
// registry, run control, launch configuration: in this order.
void build_shared_state(SharedState& state, const cli_launch::LaunchConfig& config);

void register_all_commands(CommandRegistry& registry);

}  // namespace app
