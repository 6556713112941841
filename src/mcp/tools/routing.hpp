// The routing table of the agent tools: the 51 names in catalogue order,
// the argument set each tool receives, the lane of the agent server its
// calls are answered on, and the slot of the function that carries it out.
// A slot still empty answers "Tool {} is not available yet".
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

// Where the agent server runs a call of the tool. Quick: answered from the
// server's own tables (runs, context, sessions, batch), never a log or a
// node's rows. Short: a session's tree, a page of rows, a status or an
// edit, done in a moment whatever the log's size. Long: what may take as
// long as its rows (reports, sessions saved or loaded, statistics and
// charts over every row, sorts, batch searches). Wait: calls that wait by
// design, held to a few at once.
enum class ToolLane { Quick, Short, Long, Wait };

struct ToolRoute {
  std::string_view name;
  ArgumentSet receives;
  ToolLane lane;
  ToolFn run;  // null until the tool is built
};

std::span<const ToolRoute> routing_table();
const ToolRoute* find_route(std::string_view name);

// "Tool {} is not available yet"
std::string not_available_text(std::string_view name);

}  // namespace mcp::tools
