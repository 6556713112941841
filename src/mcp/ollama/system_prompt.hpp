// The assistant's built-in guidance: the system message a chat turn starts
// with unless the caller gives its own.
#pragma once

#include <string_view>

namespace mcp::ollama {

std::string_view builtin_system_prompt();

}  // namespace mcp::ollama
