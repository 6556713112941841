// The agent tool dispatcher: reads a call's name and arguments, routes it by
// exact name through the routing table, resolves the analysis session for
// the tools that work on one, runs the two context tools itself and answers
// the tool's result unchanged. Also the JSON-RPC method dispatch.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/jsonrpc.hpp"
#include "mcp/tools/routing.hpp"

namespace mcp::tools {

inline constexpr const char* kProtocolVersion = "2024-11-05";
inline constexpr const char* kServerName = "tarnvale";
inline constexpr const char* kServerVersion = "2.0.2";

// params: {"name": text, "arguments": any}.
ToolResult call_tool(const StatePtr& state, const std::optional<nlohmann::json>& params);
ToolResult call_tool_by_name(const StatePtr& state, const std::string& name, const nlohmann::json& arguments);

// A text "session_id" of the arguments, else the context's active session.
std::expected<std::string, std::string> resolve_session_id(const McpState& state, const nlohmann::json& arguments);

ToolResult set_context(const McpState& state, const nlohmann::json& arguments);
ToolResult get_context(const McpState& state);

// The response of one JSON-RPC request, or null when it gets none (a
// notification, which is still carried out, or notifications/initialized).
nlohmann::json dispatch(const StatePtr& state, const protocol::JsonRpcRequest& request);

}  // namespace mcp::tools
