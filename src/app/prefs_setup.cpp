/*
 * Passes one registry by reference through five registration functions in turn, each adding its
 * own area's handlers; no state is kept here, so the filled registry is the whole result.
 */
#include "app/prefs_setup.hpp"

#include "app/prefs_commands.hpp"
#include "app/workspace_trust.hpp"
#include "commands/clipboard_commands.hpp"
#include "commands/guarded_file_commands.hpp"
#include "commands/help_export.hpp"

namespace app {

void register_prefs_area_commands(CommandRegistry& registry) {
  prefs::register_prefs_commands(registry);
  workspace_trust::register_workspace_trust_commands(registry);
  commands::file_commands::register_guarded_file_commands(registry);
  commands::file_commands::register_clipboard_commands(registry);
  help_export::register_help_export_commands(registry);
}

}  // namespace app
