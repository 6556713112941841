// The interface's four preferences commands: load the whole record, store
// it (keeping the stored trusted-workspace list), name the file and name the
// default report folder.
#pragma once

#include <functional>

#include "command_layer/command_registry.hpp"

namespace commands::prefs_commands {

// Receives the switch `allow_non_local_ollama` after each `prefs_save`. The
// composition puts one into the shared state that hands it to the running
// agent server (none there: the value is only stored).
struct AllowNonLocalOllamaReceiver {
  std::function<void(bool)> receive;
};

void register_prefs_commands(command_layer::CommandRegistry& registry);

}  // namespace commands::prefs_commands
