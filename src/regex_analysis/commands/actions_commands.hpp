// The interface command of the transformation actions: `apply_actions`.
#pragma once

#include "command_layer/command_registry.hpp"

namespace regex_analysis::commands {

// Registers `apply_actions` (fileId, actionTree): the action tree applied to
// the open file's stored search matches, answered as decorated lines; neither
// the stored matches nor the file's line decorations change.
void register_actions_commands(command_layer::CommandRegistry& registry);

}  // namespace regex_analysis::commands
