// Registers the commands of the preferences area: preferences, workspace
// trust, and the guarded file, clipboard and help-export commands.
#pragma once

#include "command_layer/command_registry.hpp"

namespace commands {

void register_prefs_area_commands(command_layer::CommandRegistry& registry);

}  // namespace commands
