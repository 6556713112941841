// The commands of the launch configuration: `get_launch_config`, `exit_app`
// and `headless_log_error`.
#pragma once

#include "command_layer/command_registry.hpp"

namespace app {

void register_launch_commands(command_layer::CommandRegistry& registry);

}  // namespace app
