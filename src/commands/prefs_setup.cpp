/*
 * Passes one registry in turn to the five registration functions of this area, so that a caller
 * needs a single call; a further command group joins by adding its call here.
 */
#include "commands/prefs_setup.hpp"

#include "commands/clipboard_commands.hpp"
#include "commands/guarded_file_commands.hpp"
#include "commands/help_export.hpp"
#include "commands/prefs_commands.hpp"
#include "commands/workspace_trust.hpp"

namespace commands {

void register_prefs_area_commands(command_layer::CommandRegistry& registry) {
  prefs_commands::register_prefs_commands(registry);
  commands::workspace_trust::register_workspace_trust_commands(registry);
  commands::file_commands::register_guarded_file_commands(registry);
  commands::file_commands::register_clipboard_commands(registry);
  commands::help_export::register_help_export_commands(registry);
}

}  // namespace commands
