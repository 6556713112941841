/*
 * Registers the search and external-command handlers, and separately fills the shared state with
 * two new registries.
 */
#include "commands/search_and_external_setup.hpp"

#include "commands/command_consent.hpp"
#include "commands/command_run_control.hpp"
#include "commands/external_command_commands.hpp"
#include "commands/search_command_handlers.hpp"

namespace commands {

void register_search_and_external_commands(command_layer::CommandRegistry& registry) {
  register_file_search_commands(registry);
  register_external_command_commands(registry);
}

void put_command_run_registry(command_layer::SharedState& state) {
  state.put(std::make_shared<file_commands::CommandRunRegistry>());
  // Workspace trust records its grants here, and skips them silently while this registry is
  // absent.
  state.put(std::make_shared<command_consent::ConsentRegistry>());
}

}  // namespace commands
