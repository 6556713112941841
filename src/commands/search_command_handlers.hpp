// The interface commands of the file search: `search_file`,
// `get_search_results`, `highlight_search_results`, `clear_line_meta` and
// `search_file_substring_lines`, all synchronous.
#pragma once

#include "command_layer/command_registry.hpp"

namespace commands {

void register_file_search_commands(command_layer::CommandRegistry& registry);

}  // namespace commands
