/*
 * Puts the registration of the log-file commands behind one call, handing the same registry to
 * each group's own function in turn.
 */
#include "commands/log_file_commands.hpp"

namespace commands {

void register_log_file_commands(command_layer::CommandRegistry& registry) {
  file_commands::register_open_file(registry);
  file_commands::register_line_commands(registry);
  file_commands::register_memory_buffer_commands(registry);
  file_commands::register_copy_lines_command(registry);
  file_commands::register_index_cache_commands(registry);
}

}  // namespace commands
