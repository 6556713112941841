// The interface's four preferences commands: load the whole record, store
// it (keeping the stored trusted-workspace list), name the file and name the
// default report folder.
#pragma once

#include <functional>

#include "command_layer/command_registry.hpp"

namespace commands::prefs_commands {

// Receives the switch `allow_non_local_ollama` after each `prefs_save`; the
// agent server installs it while it runs (none installed: the value is only
// stored). Installing an empty function removes it.
void set_allow_non_local_ollama_receiver(std::function<void(bool)> receiver);

void register_prefs_commands(command_layer::CommandRegistry& registry);

}  // namespace commands::prefs_commands
