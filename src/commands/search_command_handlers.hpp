// The interface commands of the file search: `search_file`,
// `get_search_results`, `highlight_search_results`, `clear_line_meta` and
// `search_file_substring_lines`, all synchronous.
#pragma once

#include "app/command_registry.hpp"

namespace commands {

void register_file_search_commands(app::CommandRegistry& registry);

}  // namespace commands
