// The interface commands of external commands: `run_command_capture`,
// `run_command_to_temp_file` (asynchronous, each refused without a consent
// grant for the command text), `grant_command_consent` and `cancel_command_run`.
#pragma once

#include "command_layer/command_registry.hpp"

namespace commands {

void register_external_command_commands(command_layer::CommandRegistry& registry);

}  // namespace commands
