// How a chat turn starts: the system message and the request's messages,
// the tools offered to the model in the function-tool form of the Ollama
// chat API, and the text a tool result goes back to the model as.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/ollama/chat_request.hpp"

namespace mcp::ollama {

// The request's `system` (or the built-in prompt), then the trimmed
// `system_append` behind "ADDITIONAL GUIDELINES:" when it is not blank.
std::string system_text(const ChatRequest& request);

// The system message, then each request message as {role, content}.
std::vector<nlohmann::json> build_initial_messages(const ChatRequest& request);

// The catalogue tools offered to the model, in catalogue order: those named
// in `allowed_tools`, else every tool but the tree-editing ones.
std::vector<nlohmann::json> build_tool_defs(const ChatRequest& request);

// The names of the tools `build_tool_defs` offers.
std::set<std::string> offered_tool_names(const ChatRequest& request);

// The first content item's text, pretty-printed when it is JSON.
std::string mcp_to_text(const nlohmann::json& result);

}  // namespace mcp::ollama
