// The agent tool catalogue: the fixed, ordered list of the 51 tools that the
// agent server offers, each with its name, guidance text and argument schema.
// Every call builds a fresh list; nothing is shared between calls.
#pragma once

#include <vector>

#include "mcp/mcp_tool.hpp"

namespace mcp::tools {

std::vector<protocol::McpTool> all_tools();

}  // namespace mcp::tools
