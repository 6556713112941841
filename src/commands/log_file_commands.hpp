// Registration of the log-file commands: opening and indexing, reading
// lines, memory buffers, closing, change checks, copying a selection and the
// line-index cache commands.
#pragma once

#include "command_layer/command_registry.hpp"

namespace commands {

void register_log_file_commands(command_layer::CommandRegistry& registry);

namespace file_commands {
void register_open_file(command_layer::CommandRegistry& registry);
void register_line_commands(command_layer::CommandRegistry& registry);
void register_memory_buffer_commands(command_layer::CommandRegistry& registry);
void register_copy_lines_command(command_layer::CommandRegistry& registry);
void register_index_cache_commands(command_layer::CommandRegistry& registry);
}  // namespace file_commands

}  // namespace commands
