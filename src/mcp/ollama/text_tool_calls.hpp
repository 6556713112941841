// Tool calls that a model writes into its text instead of the structured
// list: function tags, tool-call blocks and bullet-style calls, turned into
// the records of the chat API's `tool_calls`, with the markup removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mcp::ollama {

struct TextToolCalls {
  std::string text;                    // cleaned and trimmed
  std::vector<nlohmann::json> calls;   // {"function": {"name", "arguments"}}
};

TextToolCalls extract_text_tool_calls(std::string_view content);

}  // namespace mcp::ollama
