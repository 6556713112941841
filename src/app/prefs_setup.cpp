#include "app/prefs_setup.hpp"

#include "app/prefs_commands.hpp"
#include "app/workspace_trust.hpp"

namespace app {

void register_prefs_area_commands(CommandRegistry& registry) {
  prefs::register_prefs_commands(registry);
  workspace_trust::register_workspace_trust_commands(registry);
}

}  // namespace app
