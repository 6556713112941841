// Registers the commands of the preferences area: preferences, workspace
// trust, and the guarded file, clipboard and help-export commands.
#pragma once

#include "app/command_registry.hpp"

namespace app {

void register_prefs_area_commands(CommandRegistry& registry);

}  // namespace app
