// Text and HTML onto the system clipboard for the interface. The clipboard
// is the one the window host installs in the shared state; without it (no
// window) every write answers a clear error.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "command_layer/command_registry.hpp"

namespace commands::file_commands {

// Replaces the clipboard's content with the text; "Failed to write to
// clipboard: {}".
std::expected<void, std::string> clipboard_set_text(command_layer::SharedState& state, std::string_view text);

// The plain-text alternative of an HTML text: every "<" and ">" becomes a
// blank, so the byte length stays the same.
std::string html_alt_text(std::string_view html);

void register_clipboard_commands(command_layer::CommandRegistry& registry);

}  // namespace commands::file_commands
