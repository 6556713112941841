// The routing table of the agent tools: the 51 names in catalogue order,
// the argument set each tool receives, and the slot of the function that
// carries it out. A slot still empty answers "Tool {} is not available yet".
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/state.hpp"

namespace mcp::tools {

using ToolResult = std::expected<nlohmann::json, std::string>;
using StatePtr = std::shared_ptr<const McpState>;

// S: state, resolved session id and arguments; St: state only; A: the
// arguments only; SA: state and arguments; Context: run by the dispatcher.
enum class ArgumentSet { S, St, A, SA, Context };

// Every tool is called with all three; the argument set says which of them
// it may rely on (`session_id` is empty unless the set is S).
using ToolFn = ToolResult (*)(const StatePtr& state, const std::string& session_id, const nlohmann::json& arguments);

struct ToolRoute {
  std::string_view name;
  ArgumentSet receives;
  ToolFn run;  // null until the tool is built
};

std::span<const ToolRoute> routing_table();
const ToolRoute* find_route(std::string_view name);

// "Tool {} is not available yet"
std::string not_available_text(std::string_view name);

}  // namespace mcp::tools
